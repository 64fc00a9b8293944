if(NOT WIN32)
  plimora_add_test(module_location_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/module_location_test.cpp
    LIBS plimora_automation_factory)
endif()
