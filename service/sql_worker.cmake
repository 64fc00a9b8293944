# plimora_sql_worker: gateway queries on a worker thread, for the window.
add_library(plimora_sql_worker ${CMAKE_CURRENT_LIST_DIR}/sql_worker.cpp ${CMAKE_CURRENT_LIST_DIR}/sql_worker.h
  ${CMAKE_CURRENT_LIST_DIR}/background_call.h)
set_target_properties(plimora_sql_worker PROPERTIES AUTOMOC ON)
target_link_libraries(plimora_sql_worker PUBLIC plimora_service plimora::qt)
plimora_warnings(plimora_sql_worker)
