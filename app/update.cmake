# plimora_update: the version check, the updater's download and start, the failure dialog.
add_library(plimora_update ${CMAKE_CURRENT_LIST_DIR}/update_check.cpp)
target_link_libraries(plimora_update
  PUBLIC plimora_app plimora_accounts plimora_release plimora_service plimora_config plimora::qt)
plimora_warnings(plimora_update)
