# HWP writer, reader, templates and the independent check with @ohah/hwpjs.
add_library(plimora_hwp_fixture STATIC hwp_fixture.cpp hwpx_reading.cpp)
target_link_libraries(plimora_hwp_fixture PUBLIC plimora_hwp plimora::libxml2)
target_include_directories(plimora_hwp_fixture PUBLIC ${PROJECT_SOURCE_DIR})
plimora_warnings(plimora_hwp_fixture)

plimora_add_test(hwp_test
  SOURCES hwp_document_test.cpp hwp_roundtrip_test.cpp hwp_samples_test.cpp hwp_layout_test.cpp
          hwp_templates_test.cpp hwp_hwpjs_test.cpp hwp_damaged_test.cpp
          hwp_equation_size_test.cpp hwp_bin_data_test.cpp hwp_preview_test.cpp hwpx_writer_test.cpp
          hwpx_reader_test.cpp hwpx_hwpxjs_test.cpp hwp_deflate_test.cpp
  LIBS plimora_hwp plimora_hwp_fixture plimora::qt
  LABELS hwp)
target_compile_definitions(hwp_test PRIVATE
  PLIMORA_NPM_DIR="${PROJECT_SOURCE_DIR}/tests/npm"
  PLIMORA_TEMPLATE_DIR="${PLIMORA_RESOURCE_DIR}")
add_dependencies(hwp_test hwp_templates)

# The dump tool on a genuine document: the JSON outline carries the equations' scripts.
add_test(NAME plimora_hwp_dump_json
  COMMAND ${PLIMORA_WITH_SAMPLES} $<TARGET_FILE:plimora-hwp> dump --json {samples}/latex.hwp)
set_tests_properties(plimora_hwp_dump_json PROPERTIES LABELS hwp SKIP_RETURN_CODE 77
  PASS_REGULAR_EXPRESSION "\"script\": \"E=mr  \\^\\{2\\}")
add_test(NAME plimora_hwp_records
  COMMAND ${PLIMORA_WITH_SAMPLES} $<TARGET_FILE:plimora-hwp> records {samples}/table.hwp)
set_tests_properties(plimora_hwp_records PROPERTIES LABELS hwp SKIP_RETURN_CODE 77
  PASS_REGULAR_EXPRESSION "CTRL_HEADER L1 44: 'tbl '")
add_test(NAME plimora_hwp_bad_file COMMAND plimora-hwp dump ${CMAKE_CURRENT_SOURCE_DIR}/hwp.cmake)
set_tests_properties(plimora_hwp_bad_file PROPERTIES LABELS hwp WILL_FAIL TRUE)
# The dump tool reads either form of a document with the same outline.
add_test(NAME plimora_hwp_dump_either_form
  COMMAND ${PLIMORA_WITH_SAMPLES} bash -c "diff <('$<TARGET_FILE:plimora-hwp>' dump --json {samples}/latex.hwp) <('$<TARGET_FILE:plimora-hwp>' dump --json {samples}/latex.hwpx) && '$<TARGET_FILE:plimora-hwp>' dump {samples}/latex.hwpx")
set_tests_properties(plimora_hwp_dump_either_form PROPERTIES LABELS hwp SKIP_RETURN_CODE 77
  PASS_REGULAR_EXPRESSION "equation: E=mr  \\^\\{2\\}")
