plimora_add_test(selftest_tests
  SOURCES ${PROJECT_SOURCE_DIR}/tests/mail/qt_environment.cpp ${CMAKE_CURRENT_LIST_DIR}/self_test_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/recommendation_test.cpp
  LIBS plimora_selftest plimora_mail_test_support plimora_update_test_support plimora_test_account plimora::qt_test
  LABELS selftest)
add_dependencies(selftest_tests plimora-backend plimora_resources)
