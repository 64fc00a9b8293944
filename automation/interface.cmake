add_library(plimora_automation
  parameter_set.cpp
  hwp_automation.cpp
  recording_automation.cpp
)
target_link_libraries(plimora_automation PUBLIC plimora_core)
plimora_warnings(plimora_automation)
