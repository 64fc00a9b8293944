# The conversion worker: its plain steps, the job runner and the QThread around it.
if(TARGET plimora_engine AND NOT PLIMORA_WINDOWS_CHECK)
  add_library(plimora_worker
    ${CMAKE_CURRENT_LIST_DIR}/worker_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/output_name.cpp
    ${CMAKE_CURRENT_LIST_DIR}/local_pdf_check.cpp
    ${CMAKE_CURRENT_LIST_DIR}/conversion_job.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hwpwork.h
    ${CMAKE_CURRENT_LIST_DIR}/hwpwork.cpp
  )
  set_target_properties(plimora_worker PROPERTIES AUTOMOC ON)
  target_link_libraries(plimora_worker PUBLIC plimora_engine plimora_automation plimora::qt)
  plimora_warnings(plimora_worker)
endif()
