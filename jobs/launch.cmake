# plimora_launch: the job page's converting side in the window: conversion settings, modes,
# the conversion launcher and the working page.
if(TARGET plimora_worker)
  add_library(plimora_launch
    ${CMAKE_CURRENT_LIST_DIR}/app_modes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_modes.h
    ${CMAKE_CURRENT_LIST_DIR}/threaded_calls.h
    ${CMAKE_CURRENT_LIST_DIR}/conversion_launcher.cpp
    ${CMAKE_CURRENT_LIST_DIR}/conversion_launcher.h
    ${CMAKE_CURRENT_LIST_DIR}/launch_extension.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings_controls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings_controls.h
    ${CMAKE_CURRENT_LIST_DIR}/time_estimate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/working_page.cpp
  )
  set_target_properties(plimora_launch PROPERTIES AUTOMOC ON)
  target_link_libraries(plimora_launch
    PUBLIC plimora_app plimora_worker plimora_jobs_settings plimora_automation_factory plimora_accounts_session plimora_accounts
           plimora_jobs_recognition plimora_jobs_road
           plimora_service plimora_recognition plimora_release plimora::qt)
  plimora_warnings(plimora_launch)
endif()
