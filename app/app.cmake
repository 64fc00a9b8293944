# plimora_app: the main window shell and the start-up sequence; plimora: the desktop client.
add_library(plimora_app
  ${CMAKE_CURRENT_LIST_DIR}/blink_effect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/blink_effect.h
  ${CMAKE_CURRENT_LIST_DIR}/exit_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_warning.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help_links.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/private_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_translation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tab_styles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/temp_cleanup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_class.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_class.h
  ${CMAKE_CURRENT_LIST_DIR}/window_extension.cpp
)
set_target_properties(plimora_app PROPERTIES AUTOMOC ON)
target_link_libraries(plimora_app
  PUBLIC plimora_core plimora_config plimora_service plimora::qt plimora::qt_uitools
  PRIVATE nlohmann_json::nlohmann_json)
plimora_warnings(plimora_app)

add_executable(plimora ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(plimora PRIVATE plimora_app plimora_accounts plimora_jobs_recognition plimora_launch plimora_mail
  plimora_selftest plimora_update)
add_dependencies(plimora plimora_resources plimora-updater)
plimora_warnings(plimora)

# Pictures of every page, for the documentation (scripts/screenshots runs it under Xvfb).
add_executable(plimora-screenshots ${CMAKE_CURRENT_LIST_DIR}/screenshots.cpp)
target_link_libraries(plimora-screenshots PRIVATE plimora_app plimora_launch)
add_dependencies(plimora-screenshots plimora_resources)
plimora_warnings(plimora-screenshots)
