# HWP 5.0 document, writer and reader.
set(hwp_sources
  bin_store.cpp
  builders.cpp
  compound_file.cpp
  default_document.cpp
  deflate.cpp
  doc_info_reader.cpp
  doc_info_writer.cpp
  document.cpp
  equation_size.cpp
  equation_size_memo.cpp
  hwp_reader.cpp
  hwp_writer.cpp
  hwpx_dom.cpp
  hwpx_header_reader.cpp
  hwpx_header_writer.cpp
  hwpx_package.cpp
  hwpx_reader.cpp
  hwpx_section_reader.cpp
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
  task_pool.cpp
  templates.cpp
)
set(hwp_private_libs plimora::gsf plimora::zlib plimora::png plimora::libzip plimora::libxml2)
if(PLIMORA_WINDOWS_CHECK)
  # The Windows check compiles the writer without the compound-file container, the preview
  # picture and the HWPX package (libgsf, libpng, libzip and libxml2 have no MinGW build on
  # Debian); the library is compiled, not linked into a program.
  list(REMOVE_ITEM hwp_sources compound_file.cpp preview_image.cpp hwpx_dom.cpp hwpx_header_reader.cpp
       hwpx_header_writer.cpp hwpx_package.cpp hwpx_reader.cpp hwpx_section_reader.cpp hwpx_section_writer.cpp
       hwpx_writer.cpp hwpx_xml.cpp)
  set(hwp_private_libs plimora::zlib)
endif()
add_library(plimora_hwp ${hwp_sources})
target_include_directories(plimora_hwp PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(plimora_hwp PUBLIC plimora_core nlohmann_json::nlohmann_json PRIVATE ${hwp_private_libs})
plimora_warnings(plimora_hwp)
