# Tests of plimora-backend: the policy without a socket, and the running program on loopback
# against SQLite and a private MariaDB server (one per CTest run, started by a fixture).
add_library(plimora_backend_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/backend_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backend_deployment.cpp)
target_link_libraries(plimora_backend_test_support PUBLIC plimora_backend_core nlohmann_json::nlohmann_json)
target_compile_definitions(plimora_backend_test_support PRIVATE
  PLIMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" PLIMORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
plimora_warnings(plimora_backend_test_support)

set(backend_mariadb_dir ${CMAKE_CURRENT_BINARY_DIR}/mariadb-test-server)
add_test(NAME backend_mariadb_start
  COMMAND sh -c "'${PROJECT_SOURCE_DIR}/scripts/mariadb-test-server' start '${backend_mariadb_dir}' >/dev/null; rc=$?; [ $rc -eq 0 ] || [ $rc -eq 3 ]")
add_test(NAME backend_mariadb_stop
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/mariadb-test-server stop ${backend_mariadb_dir})
set_tests_properties(backend_mariadb_start PROPERTIES FIXTURES_SETUP backend_mariadb LABELS backend)
set_tests_properties(backend_mariadb_stop PROPERTIES FIXTURES_CLEANUP backend_mariadb LABELS backend)

add_executable(backend_server_tests
  ${CMAKE_CURRENT_LIST_DIR}/gateway_server_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_endpoints_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_security_test.cpp)
target_link_libraries(backend_server_tests PRIVATE plimora_test_main plimora_backend_test_support plimora_test_account plimora_service plimora::httplib)
target_compile_definitions(backend_server_tests PRIVATE
  PLIMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" PLIMORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
plimora_warnings(backend_server_tests)
add_dependencies(backend_server_tests plimora-backend plimora_resources)
gtest_discover_tests(backend_server_tests DISCOVERY_TIMEOUT 60 PROPERTIES
  LABELS backend
  FIXTURES_REQUIRED backend_mariadb
  ENVIRONMENT "PLIMORA_MARIADB_CONNECTION=${backend_mariadb_dir}/connection.json")

plimora_add_test(backend_policy_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/backend_policy_test.cpp
  LIBS plimora_backend_core plimora_backend_test_support
  LABELS backend)
