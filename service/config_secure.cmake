add_library(plimora_config ${CMAKE_CURRENT_LIST_DIR}/config_secure.cpp)
target_link_libraries(plimora_config PUBLIC plimora_core nlohmann_json::nlohmann_json PRIVATE OpenSSL::Crypto)
plimora_warnings(plimora_config)
