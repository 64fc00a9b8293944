# The document model driven by the engine's call sequences.
plimora_add_test(docmodel_test
  SOURCES docmodel_table_test.cpp docmodel_text_test.cpp docmodel_file_test.cpp docmodel_caret_test.cpp
          docmodel_placement_test.cpp
  LIBS plimora_docmodel plimora::qt nlohmann_json::nlohmann_json
  LABELS automation)
target_compile_definitions(docmodel_test PRIVATE PLIMORA_NPM_DIR="${PROJECT_SOURCE_DIR}/tests/npm")
if(TARGET hwp_templates)
  add_dependencies(docmodel_test hwp_templates)
endif()

# Benchmark program (not a test): typing and saving a conversion-sized document.
add_executable(docmodel_bench docmodel_bench.cpp)
target_link_libraries(docmodel_bench PRIVATE plimora_docmodel plimora::qt)
plimora_warnings(docmodel_bench)

# Whole conversions of the engine's fixtures into the document model.
if(TARGET plimora_worker)
  plimora_add_test(docmodel_conversion_test
    SOURCES docmodel_conversion_test.cpp
    LIBS plimora_worker plimora_docmodel plimora_hwp plimora::qt nlohmann_json::nlohmann_json
    LABELS automation)
  target_compile_definitions(docmodel_conversion_test PRIVATE PLIMORA_NPM_DIR="${PROJECT_SOURCE_DIR}/tests/npm")
  if(TARGET hwp_templates)
    add_dependencies(docmodel_conversion_test hwp_templates)
  endif()
endif()
