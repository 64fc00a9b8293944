# plimora_recognition: the recognition service's calls and the back end's copy of a result.
add_library(plimora_recognition ${CMAKE_CURRENT_LIST_DIR}/recognition_client.cpp)
target_link_libraries(plimora_recognition PUBLIC plimora_service nlohmann_json::nlohmann_json)
plimora_warnings(plimora_recognition)
