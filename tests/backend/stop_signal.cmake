plimora_add_test(stop_signal_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stop_signal_test.cpp
  LIBS plimora_backend_test_support plimora_test_support
  LABELS backend)
add_dependencies(stop_signal_tests plimora-backend plimora-recognizer)
