# plimora_accounts: sign-in and the session's pages, sign-up and passwords, notices and alerts,
# attached to the main window as an extension.
add_library(plimora_accounts
  ${CMAKE_CURRENT_LIST_DIR}/accounts_extension.cpp
  ${CMAKE_CURRENT_LIST_DIR}/code_requests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_token.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_helpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/login.cpp
  ${CMAKE_CURRENT_LIST_DIR}/login.h
  ${CMAKE_CURRENT_LIST_DIR}/mx_lookup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notices.h
  ${CMAKE_CURRENT_LIST_DIR}/password.cpp
  ${CMAKE_CURRENT_LIST_DIR}/password.h
  ${CMAKE_CURRENT_LIST_DIR}/sign_in_hooks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sign_up.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sign_up.h
)
set_target_properties(plimora_accounts PROPERTIES AUTOMOC ON)
pkg_check_modules(PC_CARES REQUIRED IMPORTED_TARGET libcares)
target_link_libraries(plimora_accounts
  PUBLIC plimora_accounts_session plimora_app plimora_sql_worker
  PRIVATE PkgConfig::PC_CARES OpenSSL::Crypto nlohmann_json::nlohmann_json)
plimora_warnings(plimora_accounts)
