# The document model: the automation interface executed on an in-memory HWP document.
# Linux only: it saves with the compound-file library, which Windows does without.
if(WIN32)
  return()
endif()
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
