if(TARGET plimora-convert AND TARGET plimora-backend)
  plimora_add_test(convert_user_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert_user_test.cpp
    LIBS plimora_backend_test_support plimora_test_account nlohmann_json::nlohmann_json
    LABELS tools)
  add_dependencies(convert_user_tests plimora-convert plimora-backend plimora-config)
endif()
