add_library(plimora_mail_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/mailbox_server.cpp)
target_link_libraries(plimora_mail_test_support PUBLIC plimora_backend_test_support plimora::qt nlohmann_json::nlohmann_json)
target_compile_definitions(plimora_mail_test_support PRIVATE PLIMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
plimora_warnings(plimora_mail_test_support)

plimora_add_test(mail_routes_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/qt_environment.cpp ${CMAKE_CURRENT_LIST_DIR}/mail_routes_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/report_log_test.cpp
  LIBS plimora_mail plimora_mail_test_support plimora_service_test_support plimora::httplib
  LABELS mail)
add_dependencies(mail_routes_tests plimora-backend)

plimora_add_test(mail_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/qt_environment.cpp ${CMAKE_CURRENT_LIST_DIR}/error_report_form_test.cpp
  LIBS plimora_mail plimora_mail_test_support plimora::qt_test
  LABELS mail)
add_dependencies(mail_window_tests plimora-backend plimora_resources)
