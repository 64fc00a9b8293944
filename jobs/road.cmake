# plimora_jobs_road: upload, follow the recognition and store the result; shared by the window's
# poller and plimora-convert.
add_library(plimora_jobs_road ${CMAKE_CURRENT_LIST_DIR}/recognition_road.cpp)
target_link_libraries(plimora_jobs_road PUBLIC plimora_recognition plimora_service plimora_core)
plimora_warnings(plimora_jobs_road)
