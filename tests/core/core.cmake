plimora_add_test(core_tests
  SOURCES ustring_test.cpp unicode_class_test.cpp log_test.cpp safe_links_test.cpp version_test.cpp
  LIBS plimora_core)
