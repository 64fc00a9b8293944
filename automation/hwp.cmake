# HWP 5.0 document, writer and reader.
add_library(plimora_hwp
  hwp/builders.cpp
  hwp/compound_file.cpp
  hwp/default_document.cpp
  hwp/deflate.cpp
  hwp/doc_info_reader.cpp
  hwp/doc_info_writer.cpp
  hwp/document.cpp
  hwp/equation_size.cpp
  hwp/hwp_reader.cpp
  hwp/hwp_writer.cpp
  hwp/outline.cpp
  hwp/record.cpp
  hwp/record_dump.cpp
  hwp/section_reader.cpp
  hwp/section_writer.cpp
  hwp/summary_reader.cpp
  hwp/summary_writer.cpp
  hwp/templates.cpp
)
target_include_directories(plimora_hwp PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(plimora_hwp PUBLIC plimora_core nlohmann_json::nlohmann_json PRIVATE plimora::gsf plimora::zlib)
plimora_warnings(plimora_hwp)
