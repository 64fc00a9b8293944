# plimora-config's warning about keys nothing reads.
plimora_add_test(config_keys_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/config_keys_test.cpp
  LABELS tools)
if(TARGET plimora-config)
  add_dependencies(config_keys_tests plimora-config)
endif()
