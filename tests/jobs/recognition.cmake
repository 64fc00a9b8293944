# The recognition road and the window's PDF page and job list, against the real back end and
# recognition stand-in.
if(TARGET plimora_jobs_recognition)
  add_library(plimora_jobs_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/local_services.cpp)
  target_link_libraries(plimora_jobs_test_support
    PUBLIC plimora_service plimora_test_support plimora_test_account plimora_service_test_support plimora_backend_core plimora::qt)
  target_compile_definitions(plimora_jobs_test_support PRIVATE
    PLIMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" PLIMORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  plimora_warnings(plimora_jobs_test_support)

  plimora_add_test(recognition_jobs_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/page_selection_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/local_pdf_map_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/recognition_road_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/recognition_relay_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/recognition_jobs_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/jobs_walkthrough_test.cpp
            ${PROJECT_SOURCE_DIR}/tests/app/qt_environment.cpp
    LIBS plimora_jobs_recognition plimora_accounts plimora_jobs_test_support plimora::qt_test
    LABELS jobs)
  add_dependencies(recognition_jobs_tests plimora-backend plimora-recognizer plimora_resources)
endif()
