# plimora_jobs_settings: the ConversionSettings string and the worker options it feeds.
if(TARGET plimora_engine)
  add_library(plimora_jobs_settings ${CMAKE_CURRENT_LIST_DIR}/conversion_settings.cpp)
  target_link_libraries(plimora_jobs_settings PUBLIC plimora_engine)
  plimora_warnings(plimora_jobs_settings)
endif()
