# The shipped replacement file, the equation-script checker and the LaTeX corpus run through
# the real translator.
plimora_add_test(equation_corpus_tests
  SOURCES corpus_test.cpp corpus_file_test.cpp corpus_school_test.cpp corpus_checker_test.cpp
          corpus_data.cpp script_checker.cpp
  LIBS plimora_equation plimora_automation
  LABELS equation)
if(TARGET equation_corpus_tests)
  target_compile_definitions(equation_corpus_tests PRIVATE
    PLIMORA_EQUATION_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  # The translator reads the copy in the resource folder; keep it current.
  if(TARGET plimora_resources)
    add_dependencies(equation_corpus_tests plimora_resources)
  endif()
endif()
