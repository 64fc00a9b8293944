plimora_add_test(backend_hostile_input_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostile_input_test.cpp
  LIBS plimora_backend_core plimora_backend_test_support
  LABELS backend)
