# plimora_release: signed release manifests and signed files, shared by the client, the updater and the tools.
add_library(plimora_release STATIC ${CMAKE_CURRENT_LIST_DIR}/release_manifest.cpp ${CMAKE_CURRENT_LIST_DIR}/install_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signed_file.cpp ${CMAKE_CURRENT_LIST_DIR}/sodium_text.cpp)
target_include_directories(plimora_release PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(plimora_release PRIVATE plimora::sodium nlohmann_json::nlohmann_json)
plimora_warnings(plimora_release)
