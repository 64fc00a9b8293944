add_library(plimora_equation
  bracket.cpp
  rewriters.cpp
  replacement_tables.cpp
  translator_steps.cpp
  translator.cpp
  insertion.cpp
  insertion_recorder.cpp
)
target_link_libraries(plimora_equation PUBLIC plimora_core plimora_automation nlohmann_json::nlohmann_json)
plimora_warnings(plimora_equation)
