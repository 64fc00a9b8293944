if(TARGET plimora_launch)
  plimora_add_test(launch_tests
    SOURCES ${PROJECT_SOURCE_DIR}/tests/app/qt_environment.cpp
            ${CMAKE_CURRENT_LIST_DIR}/conversion_launcher_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/settings_controls_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/app_modes_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/time_estimate_test.cpp
    LIBS plimora_launch plimora_docmodel plimora_hwp plimora::qt_test
    LABELS jobs)
  target_include_directories(launch_tests PRIVATE ${PROJECT_SOURCE_DIR})
  add_dependencies(launch_tests plimora_resources)
endif()
