# The Qt translations as tables of the program's words (core/language.cpp), for every front end:
# ui_qt/translations/harlomyx_<tag>.ts becomes translations/harlomyx_<tag>.inc in the build folder.
file(GLOB HX_TS_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui_qt/translations/*.ts)
foreach(ts ${HX_TS_FILES})
  get_filename_component(name ${ts} NAME_WE)
  set(words ${CMAKE_BINARY_DIR}/generated/translations/${name}.inc)
  add_custom_command(
    OUTPUT ${words}
    COMMAND ${CMAKE_COMMAND} -DTS=${ts} -DOUT=${words} -P ${CMAKE_SOURCE_DIR}/cmake/ts-to-words.cmake
    DEPENDS ${ts} ${CMAKE_SOURCE_DIR}/cmake/ts-to-words.cmake
    COMMENT "Words of ${name}.ts"
    VERBATIM)
  target_sources(hx_core PRIVATE ${words})
endforeach()
target_include_directories(hx_core PUBLIC ${CMAKE_BINARY_DIR}/generated)
