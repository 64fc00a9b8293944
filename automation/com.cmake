# On Windows the real word processor, through its COM object.
if(WIN32)
  add_library(plimora_com_automation com_automation.cpp)
  target_link_libraries(plimora_com_automation PUBLIC plimora_automation PRIVATE plimora_core ole32 oleaut32 uuid advapi32)
  plimora_warnings(plimora_com_automation)
endif()
