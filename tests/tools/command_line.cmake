# --help, --version and a wrong option of every program.
plimora_add_test(command_line_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/command_line_test.cpp
  LABELS tools)
foreach(program plimora plimora-convert plimora-backend plimora-recognizer plimora-config plimora-hwp plimora-screenshots plimora-updater)
  if(TARGET ${program})
    add_dependencies(command_line_tests ${program})
  endif()
endforeach()
