# The account pages on the real form against a real plimora-backend on loopback (SQLite, and
# MariaDB through the CTest fixture of the back-end tests), and the mail domain check against a
# private dnsmasq.
plimora_add_test(accounts_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/account_fixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/login_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mx_lookup_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/notices_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sign_up_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sql_worker_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/password_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/walkthrough_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/app/qt_environment.cpp
  LIBS plimora_accounts plimora_backend_test_support plimora_test_support plimora_test_account plimora::qt_test plimora::httplib
  LABELS accounts
  NO_DISCOVERY)
add_dependencies(accounts_tests plimora-backend plimora_resources)
# The MariaDB server of one CTest run (tests/backend starts and stops it).
set(accounts_mariadb_dir ${CMAKE_BINARY_DIR}/tests/backend/mariadb-test-server)
gtest_discover_tests(accounts_tests DISCOVERY_TIMEOUT 60 PROPERTIES
  LABELS accounts
  FIXTURES_REQUIRED backend_mariadb
  ENVIRONMENT "PLIMORA_MARIADB_CONNECTION=${accounts_mariadb_dir}/connection.json")
