if(TARGET plimora_engine)
  plimora_add_test(engine_tests
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/job_options_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/result_reader_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/composer_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/table_builder_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/image_placement_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/picture_check_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/golden_trace_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/equation_prefetch_test.cpp
    LIBS plimora_engine plimora_automation plimora::qt
    LABELS engine)
endif()
