if(TARGET plimora_jobs_settings)
  plimora_add_test(conversion_settings_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/conversion_settings_test.cpp
    LIBS plimora_jobs_settings)
endif()
