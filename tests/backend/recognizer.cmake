plimora_add_test(recognizer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/recognizer_test.cpp
  LIBS plimora_recognizer_core plimora_test_support
  LABELS recognizer)
add_dependencies(recognizer_tests plimora-recognizer)
