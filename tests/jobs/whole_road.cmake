# The whole road through the real window against the real back end and recognition stand-in.
if(TARGET plimora_launch AND TARGET plimora_jobs_test_support AND TARGET plimora_accounts)
  plimora_add_test(whole_road_tests
    SOURCES ${PROJECT_SOURCE_DIR}/tests/app/qt_environment.cpp ${CMAKE_CURRENT_LIST_DIR}/whole_road_test.cpp
    LIBS plimora_launch plimora_accounts plimora_jobs_recognition plimora_jobs_test_support plimora::qt_test
    LABELS jobs)
  target_include_directories(whole_road_tests PRIVATE ${PROJECT_SOURCE_DIR})
  add_dependencies(whole_road_tests plimora-backend plimora-recognizer plimora-hwp plimora_resources)
endif()
