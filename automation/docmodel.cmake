# The document model: the automation interface executed on an in-memory HWP document.
add_library(plimora_docmodel
  model/caret.cpp
  model/files.cpp
  model/document_model.cpp
  model/objects.cpp
  model/table_editing.cpp
  model/text_editing.cpp
)
target_link_libraries(plimora_docmodel PUBLIC plimora_automation plimora_hwp plimora_core PRIVATE plimora::qt)
plimora_warnings(plimora_docmodel)

# On Windows the real word processor, through its COM object.
if(WIN32)
  add_library(plimora_com_automation com_automation.cpp)
  target_link_libraries(plimora_com_automation PUBLIC plimora_automation PRIVATE plimora_core ole32 oleaut32 uuid advapi32)
  plimora_warnings(plimora_com_automation)
endif()
