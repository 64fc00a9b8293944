plimora_add_test(automation_interface_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/recording_automation_test.cpp
  LIBS plimora_automation)
