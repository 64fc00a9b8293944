# plimora_selftest: the system self-test (window side and background thread) and its sample.
add_library(plimora_selftest
  ${CMAKE_CURRENT_LIST_DIR}/summary_mail.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_test_thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_test_thread.h
  ${CMAKE_CURRENT_LIST_DIR}/self_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/self_test.h
)
set_target_properties(plimora_selftest PROPERTIES AUTOMOC ON)
target_link_libraries(plimora_selftest
  PUBLIC plimora_mail plimora_app plimora_accounts plimora_worker plimora_automation_factory plimora_service plimora_release plimora::qt
  PRIVATE nlohmann_json::nlohmann_json)
plimora_warnings(plimora_selftest)

# The sample result of the word-processor test, beside the programs.
set(selftest_sample ${PLIMORA_RESOURCE_DIR}/plim_test_result.json)
add_custom_command(OUTPUT ${selftest_sample}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_LIST_DIR}/plim_test_result.json ${selftest_sample}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/plim_test_result.json)
add_custom_target(plimora_selftest_sample DEPENDS ${selftest_sample})
add_dependencies(plimora_selftest plimora_selftest_sample)
