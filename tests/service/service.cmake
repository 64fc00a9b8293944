# Loopback helpers shared by the service tests and the gateway benchmark.
add_library(plimora_service_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/support/loopback_pki.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/backend_process.cpp
)
target_include_directories(plimora_service_test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(plimora_service_test_support PUBLIC nlohmann_json::nlohmann_json)
plimora_warnings(plimora_service_test_support)

plimora_add_test(service_records_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/records_test.cpp ${CMAKE_CURRENT_LIST_DIR}/service_settings_test.cpp
  LIBS plimora_service)

plimora_add_test(service_http_client_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_client_test.cpp
  LIBS plimora_service plimora_service_test_support plimora::httplib)

plimora_add_test(service_gateway_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gateway_client_test.cpp
  LIBS plimora_service plimora_service_test_support plimora_test_account plimora::httplib plimora::sqlite)
add_dependencies(service_gateway_tests plimora-backend)

plimora_add_test(service_sftp_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sftp_client_test.cpp
  LIBS plimora_service plimora::ssh)

plimora_add_test(service_local_ca_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/local_ca_test.cpp
  LIBS plimora_service_test_support)
