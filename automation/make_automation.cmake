# plimora_automation_factory: make_automation, which picks the word processor for this platform.
add_library(plimora_automation_factory make_automation.cpp module_location.cpp)
target_link_libraries(plimora_automation_factory PUBLIC plimora_automation PRIVATE plimora_core)
if(WIN32)
  target_link_libraries(plimora_automation_factory PRIVATE plimora_com_automation)
else()
  target_link_libraries(plimora_automation_factory PRIVATE plimora_docmodel)
endif()
plimora_warnings(plimora_automation_factory)
