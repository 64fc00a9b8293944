# The conversion engine: result reader, text composer, table builder, image placement.
if(TARGET plimora_equation)
  set(engine_sources
    ${CMAKE_CURRENT_LIST_DIR}/job_options.cpp
    ${CMAKE_CURRENT_LIST_DIR}/choice_layout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/line_normaliser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/math_spans.cpp
    ${CMAKE_CURRENT_LIST_DIR}/result_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_preparation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/composer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/compose_call.cpp
    ${CMAKE_CURRENT_LIST_DIR}/table_builder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pdf_page_renderer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/image_placement.cpp
    ${CMAKE_CURRENT_LIST_DIR}/picture_policy.cpp
    ${CMAKE_CURRENT_LIST_DIR}/picture_link.cpp
    ${CMAKE_CURRENT_LIST_DIR}/picture_check.cpp
    ${CMAKE_CURRENT_LIST_DIR}/picture_prefetch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/equation_bridge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/equation_prefetch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/block_typing.cpp
  )
  set(engine_private_libs plimora::qt plimora::mupdf)
  if(PLIMORA_WINDOWS_CHECK)
    # The Windows check has no Qt or MuPDF: page rendering and picture placement stay out.
    list(REMOVE_ITEM engine_sources ${CMAKE_CURRENT_LIST_DIR}/pdf_page_renderer.cpp ${CMAKE_CURRENT_LIST_DIR}/image_placement.cpp
         ${CMAKE_CURRENT_LIST_DIR}/picture_policy.cpp
         ${CMAKE_CURRENT_LIST_DIR}/picture_check.cpp ${CMAKE_CURRENT_LIST_DIR}/picture_prefetch.cpp)
    set(engine_private_libs)
  endif()
  add_library(plimora_engine ${engine_sources})
  target_link_libraries(plimora_engine
    PUBLIC plimora_core plimora_automation plimora_equation plimora_hwp nlohmann_json::nlohmann_json
    PRIVATE ${engine_private_libs})
  plimora_warnings(plimora_engine)
else()
  message(STATUS "plimora_engine waits for plimora_equation")
endif()
