# HWP 5.0 document, writer and reader.
add_library(plimora_hwp
  builders.cpp
  compound_file.cpp
  default_document.cpp
  deflate.cpp
  doc_info_reader.cpp
  doc_info_writer.cpp
  document.cpp
  equation_size.cpp
  hwp_reader.cpp
  hwp_writer.cpp
  hwpx_header_writer.cpp
  hwpx_package.cpp
  hwpx_section_writer.cpp
  hwpx_writer.cpp
  hwpx_xml.cpp
  outline.cpp
  preview_image.cpp
  record.cpp
  record_dump.cpp
  section_reader.cpp
  section_writer.cpp
  summary_reader.cpp
  summary_writer.cpp
  templates.cpp
)
target_include_directories(plimora_hwp PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(plimora_hwp PUBLIC plimora_core nlohmann_json::nlohmann_json PRIVATE plimora::gsf plimora::zlib plimora::png plimora::libzip plimora::libxml2)
plimora_warnings(plimora_hwp)
