if(TARGET plimora_worker AND TARGET plimora_docmodel)
  plimora_add_test(worker_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/worker_test.cpp
    LIBS plimora_worker plimora_docmodel plimora_hwp plimora::qt
    LABELS worker)
  set_target_properties(worker_tests PROPERTIES AUTOMOC ON)
  target_include_directories(worker_tests PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/worker_tests_autogen/include)
  if(TARGET hwp_templates)
    add_dependencies(worker_tests hwp_templates)
  endif()
endif()
