# plimora_accounts_session: the signed-in user's values, shared by every page of the window.
add_library(plimora_accounts_session ${CMAKE_CURRENT_LIST_DIR}/session.cpp)
target_link_libraries(plimora_accounts_session PUBLIC plimora_service)
plimora_warnings(plimora_accounts_session)
