# plimora_jobs_recognition: the PDF intake, upload worker, recognition poller and job list of the
# window, attached through the window's extensions.
add_library(plimora_jobs_recognition
  ${CMAKE_CURRENT_LIST_DIR}/background_calls.h
  ${CMAKE_CURRENT_LIST_DIR}/conversion_start.cpp
  ${CMAKE_CURRENT_LIST_DIR}/job_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/job_list.h
  ${CMAKE_CURRENT_LIST_DIR}/local_pdf_map.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_pdf_map.h
  ${CMAKE_CURRENT_LIST_DIR}/page_selection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf_intake.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf_intake.h
  ${CMAKE_CURRENT_LIST_DIR}/pdf_page_count.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recognition_jobs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recognition_poller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recognition_poller.h
  ${CMAKE_CURRENT_LIST_DIR}/upload_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/upload_worker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/upload_worker.h
)
set_target_properties(plimora_jobs_recognition PROPERTIES AUTOMOC ON)
target_link_libraries(plimora_jobs_recognition
  PUBLIC plimora_app plimora_jobs_road plimora_accounts_session plimora::qt
  PRIVATE plimora::mupdf)
plimora_warnings(plimora_jobs_recognition)
