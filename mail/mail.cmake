# plimora_mail: the mail worker and its two routes, the window's mail handlers and the
# error-report form.
add_library(plimora_mail
  ${CMAKE_CURRENT_LIST_DIR}/mail_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mail_routes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/email_worker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/email_worker.h
  ${CMAKE_CURRENT_LIST_DIR}/mail_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mail_window.h
  ${CMAKE_CURRENT_LIST_DIR}/error_report_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/error_report_form.h
)
set_target_properties(plimora_mail PROPERTIES AUTOMOC ON)
target_link_libraries(plimora_mail
  PUBLIC plimora_smtp plimora_app plimora_accounts_session plimora_service plimora_config plimora::qt
  PRIVATE nlohmann_json::nlohmann_json)
plimora_warnings(plimora_mail)
