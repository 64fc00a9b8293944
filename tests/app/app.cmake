plimora_add_test(app_tests
  SOURCES qt_environment.cpp form_test.cpp window_test.cpp folder_check_test.cpp temp_cleanup_test.cpp
          startup_error_test.cpp glyph_test.cpp qt_translation_test.cpp
  LIBS plimora_app plimora::qt_test
  LABELS app)
add_dependencies(app_tests plimora_resources)
