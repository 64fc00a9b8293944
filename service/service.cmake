# plimora_service: HTTPS client, gateway client, SFTP, statements and records.
add_library(plimora_service
  ${CMAKE_CURRENT_LIST_DIR}/service_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/https_downloader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gateway_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sftp_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loop_guard_report.cpp
)
target_link_libraries(plimora_service
  PUBLIC plimora_core plimora_config nlohmann_json::nlohmann_json
  PRIVATE plimora::curl plimora::ssh OpenSSL::SSL OpenSSL::Crypto)
plimora_warnings(plimora_service)
