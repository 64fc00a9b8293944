plimora_add_test(recognizer_hostile_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/recognizer_hostile_test.cpp
  LIBS plimora_recognizer_core plimora::mupdf
  LABELS recognizer)
