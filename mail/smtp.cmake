# plimora_smtp: one mail over SMTP (STARTTLS required) with libcurl's MIME API; shared by the
# client's direct route and the back end's relay.
add_library(plimora_smtp STATIC ${CMAKE_CURRENT_LIST_DIR}/smtp_sender.cpp)
target_include_directories(plimora_smtp PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(plimora_smtp PRIVATE plimora::curl OpenSSL::Crypto)
plimora_warnings(plimora_smtp)
