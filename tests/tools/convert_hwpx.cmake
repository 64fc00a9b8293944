# plimora-convert --format hwpx: the saved document is an HWPX package another XML reader opens.
if(TARGET plimora-convert)
  add_test(NAME convert_format_hwpx
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/convert_hwpx_test.sh $<TARGET_FILE:plimora-convert>
            ${PROJECT_SOURCE_DIR}/tests/fixtures/table.json ${CMAKE_CURRENT_LIST_DIR}/check_hwpx.py)
  set_tests_properties(convert_format_hwpx PROPERTIES LABELS tools)
endif()
