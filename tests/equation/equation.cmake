plimora_add_test(equation_tests
  SOURCES bracket_test.cpp rewriters_test.cpp replacement_tables_test.cpp translator_test.cpp
          insertion_test.cpp malformed_test.cpp
  LIBS plimora_equation plimora_release
  LABELS equation)

plimora_add_test(eq_probe_tests
  SOURCES probe_test.cpp ${PROJECT_SOURCE_DIR}/tools/plimora-convert/eq_probe.cpp
  LIBS plimora_equation
  LABELS equation tools)
if(TARGET eq_probe_tests)
  target_include_directories(eq_probe_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools/plimora-convert)
  add_dependencies(eq_probe_tests plimora_resources)
endif()
