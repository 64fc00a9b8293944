if(TARGET plimora-convert AND TARGET plimora-backend AND TARGET plimora-recognizer)
  plimora_add_test(main_job_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/main_job_test.cpp
    LIBS plimora_test_support plimora_release nlohmann_json::nlohmann_json
    LABELS main_job)
  target_compile_definitions(main_job_tests PRIVATE PLIMORA_NPM_DIR="${PROJECT_SOURCE_DIR}/tests/npm")
  add_dependencies(main_job_tests plimora-convert plimora-backend plimora-recognizer plimora-config plimora-hwp plimora-updater)
endif()
