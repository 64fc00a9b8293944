plimora_add_test(recognition_client_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/recognition_client_test.cpp
  LIBS plimora_recognition plimora_test_support plimora::httplib
  LABELS recognizer)
add_dependencies(recognition_client_tests plimora-recognizer)
