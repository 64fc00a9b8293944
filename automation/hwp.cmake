# HWP 5.0 document, writer and reader.
add_library(plimora_hwp
  hwp/compound_file.cpp
  hwp/deflate.cpp
  hwp/document.cpp
  hwp/record.cpp
  hwp/record_dump.cpp
)
target_include_directories(plimora_hwp PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(plimora_hwp PUBLIC plimora_core PRIVATE plimora::gsf plimora::zlib)
plimora_warnings(plimora_hwp)
