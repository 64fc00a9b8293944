add_library(plimora_update_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/update_server.cpp)
target_link_libraries(plimora_update_test_support PUBLIC plimora_release plimora_service plimora_test_support nlohmann_json::nlohmann_json)
target_compile_definitions(plimora_update_test_support PRIVATE
  PLIMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" PLIMORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
plimora_warnings(plimora_update_test_support)

plimora_add_test(updater_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/updater_test.cpp ${CMAKE_CURRENT_LIST_DIR}/update_sftp_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/folder_swap_test.cpp
  LIBS plimora_update_test_support plimora_installer plimora_folder_swap plimora::ssh
  LABELS updater)
add_dependencies(updater_tests plimora-updater)

plimora_add_test(update_flow_tests
  SOURCES ${PROJECT_SOURCE_DIR}/tests/mail/qt_environment.cpp ${CMAKE_CURRENT_LIST_DIR}/update_flow_test.cpp
  LIBS plimora_update plimora_accounts plimora_update_test_support plimora_backend_test_support plimora_test_account plimora::qt_test
  LABELS updater)
add_dependencies(update_flow_tests plimora-updater plimora-backend plimora_resources)

plimora_add_test(update_window_tests
  SOURCES ${PROJECT_SOURCE_DIR}/tests/mail/qt_environment.cpp ${CMAKE_CURRENT_LIST_DIR}/update_window_test.cpp
  LIBS plimora_update plimora_accounts plimora_update_test_support plimora_backend_test_support plimora_test_account plimora::qt_test
  LABELS updater)
add_dependencies(update_window_tests plimora-backend plimora_resources)
