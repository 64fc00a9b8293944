# HWP writer, reader, templates and the independent check with @ohah/hwpjs.
add_library(plimora_hwp_fixture STATIC hwp_fixture.cpp)
target_link_libraries(plimora_hwp_fixture PUBLIC plimora_hwp)
target_include_directories(plimora_hwp_fixture PUBLIC ${PROJECT_SOURCE_DIR})
plimora_warnings(plimora_hwp_fixture)

plimora_add_test(hwp_test
  SOURCES hwp_document_test.cpp hwp_roundtrip_test.cpp hwp_samples_test.cpp hwp_layout_test.cpp
          hwp_templates_test.cpp hwp_hwpjs_test.cpp
  LIBS plimora_hwp plimora_hwp_fixture
  LABELS hwp)
target_compile_definitions(hwp_test PRIVATE
  PLIMORA_NPM_DIR="${PROJECT_SOURCE_DIR}/tests/npm"
  PLIMORA_TEMPLATE_DIR="${PLIMORA_RESOURCE_DIR}")
add_dependencies(hwp_test hwp_templates)
