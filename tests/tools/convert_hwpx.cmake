# plimora-convert --format hwpx: the saved document is an HWPX package another XML reader opens.
if(TARGET plimora-convert)
  add_test(NAME convert_format_hwpx
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/convert_hwpx_test.sh $<TARGET_FILE:plimora-convert>
            ${PROJECT_SOURCE_DIR}/tests/fixtures/table.json ${CMAKE_CURRENT_LIST_DIR}/check_hwpx.py)
  set_tests_properties(convert_format_hwpx PROPERTIES LABELS tools)
endif()

# Every recognition result of the fixtures, converted into both forms: the same outline, and
# the independent reader finds the first text line in the package.
if(TARGET plimora-convert AND TARGET plimora-hwp)
  file(GLOB form_fixtures ${PROJECT_SOURCE_DIR}/tests/fixtures/*.json)
  # image_job.json holds a text alone, not a recognition result.
  list(FILTER form_fixtures EXCLUDE REGEX "image_job\\.json$")
  add_test(NAME convert_both_forms_same_outline
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/convert_forms_test.sh outline $<TARGET_FILE:plimora-convert>
            $<TARGET_FILE:plimora-hwp> ${form_fixtures})
  set_tests_properties(convert_both_forms_same_outline PROPERTIES LABELS tools)
  add_test(NAME convert_hwpx_read_by_hwpxjs
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/convert_forms_test.sh hwpxjs $<TARGET_FILE:plimora-convert>
            $<TARGET_FILE:plimora-hwp> ${PROJECT_SOURCE_DIR}/tests/npm ${form_fixtures})
  set_tests_properties(convert_hwpx_read_by_hwpxjs PROPERTIES LABELS tools SKIP_RETURN_CODE 77)
endif()
