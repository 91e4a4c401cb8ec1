# The Windows program, its platform layer, windows and Windows-side tests.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

set(HX_WIN_DEFINES UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
set(HX_WIN_LIBS comctl32 shell32 ole32 uuid gdi32 user32 advapi32 powrprof ws2_32 iphlpapi kernel32)

# The Windows defines start at the platform layer: hx_core is compiled as it is natively.
# MD5 for amuled's login from CryptoAPI (advapi32), apart so that the core tests can link it alone.
add_library(hx_md5 STATIC platform/md5_win.cpp platform/md5.h)
target_compile_definitions(hx_md5 PRIVATE ${HX_WIN_DEFINES})
target_link_libraries(hx_md5 PUBLIC hx_core advapi32)

file(GLOB HX_PLATFORM_SOURCES CONFIGURE_DEPENDS platform/*_win.cpp)
list(FILTER HX_PLATFORM_SOURCES EXCLUDE REGEX "/md5_win\\.cpp$")
add_library(hx_platform STATIC ${HX_PLATFORM_SOURCES})
target_compile_definitions(hx_platform PUBLIC ${HX_WIN_DEFINES})
target_link_libraries(hx_platform PUBLIC hx_core hx_md5 ${HX_WIN_LIBS})

file(GLOB HX_UI_SOURCES CONFIGURE_DEPENDS ui/*.cpp app/app_win.cpp)
add_library(hx_ui STATIC ${HX_UI_SOURCES})
target_link_libraries(hx_ui PUBLIC hx_platform uxtheme)  # uxtheme: the progress bars in the list

# The version of project() in four parts, for the version record and the manifest.
set(HX_VERSION_PARTS "")
foreach(part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    list(APPEND HX_VERSION_PARTS 0)
  else()
    list(APPEND HX_VERSION_PARTS ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN HX_VERSION_PARTS "." HX_VERSION_QUAD)
list(JOIN HX_VERSION_PARTS "," HX_VERSION_COMMAS)

# Resources go straight into each executable (a static library could let the linker drop them).
# windres does not search the .rc's own folder, so the .rc is configured with absolute paths.
configure_file(${CMAKE_SOURCE_DIR}/resources/harlomyx.exe.manifest.in ${CMAKE_BINARY_DIR}/harlomyx.exe.manifest
               @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/resources/harlomyx.rc.in ${CMAKE_BINARY_DIR}/harlomyx.rc @ONLY)
set(HX_RC ${CMAKE_BINARY_DIR}/harlomyx.rc)
file(GLOB HX_RC_DEPENDS CONFIGURE_DEPENDS resources/*)
list(APPEND HX_RC_DEPENDS ${CMAKE_BINARY_DIR}/harlomyx.exe.manifest)
set_source_files_properties(${HX_RC} PROPERTIES OBJECT_DEPENDS "${HX_RC_DEPENDS}")

function(hx_add_program name main)
  add_executable(${name} WIN32 ${main} ${HX_RC})
  target_link_libraries(${name} PRIVATE hx_ui)
  if(MINGW)
    target_link_options(${name} PRIVATE -municode)  # wWinMain as the entry point (WIN32 gives -mwindows)
  endif()
endfunction()

hx_add_program(Harlomyx app/main_win.cpp)
# The same program with a power-off interface that only records the request (for end-to-end tests).
hx_add_program(HarlomyxTestHost app/test_host_win.cpp)

if(HX_BUILD_TESTS)
  file(GLOB HX_WIN_TESTS CONFIGURE_DEPENDS tests/win/*.cpp)
  if(HX_WIN_TESTS)
    add_executable(hx_win_tests ${HX_WIN_TESTS})
    target_link_libraries(hx_win_tests PRIVATE hx_ui GTest::gtest_main GTest::gmock version)
    target_compile_definitions(hx_win_tests PRIVATE HX_VERSION_QUAD="${HX_VERSION_QUAD}")
    # The command the OnDone tests have the runner start, built beside them.
    add_executable(hx_command_child WIN32 tests/win/child/command_child_win.cpp)
    target_compile_definitions(hx_command_child PRIVATE ${HX_WIN_DEFINES})
    if(MINGW)
      target_link_options(hx_command_child PRIVATE -municode)  # wmain (WIN32 gives -mwindows)
    endif()
    # A stand-in for a running eMule, which the client's close finds and ends.
    add_executable(hx_emule_stand_in WIN32 tests/win/child/emule_stand_in_win.cpp)
    target_compile_definitions(hx_emule_stand_in PRIVATE ${HX_WIN_DEFINES})
    target_link_libraries(hx_emule_stand_in PRIVATE shell32 user32)
    if(MINGW)
      target_link_options(hx_emule_stand_in PRIVATE -municode)  # wWinMain (WIN32 gives -mwindows)
    endif()
    add_dependencies(hx_win_tests Harlomyx HarlomyxTestHost hx_command_child hx_emule_stand_in)
    if(CMAKE_CROSSCOMPILING_EMULATOR OR NOT CMAKE_CROSSCOMPILING)
      # One Wine start for every Windows-side test.
      add_test(NAME win_tests COMMAND hx_win_tests)
      set_tests_properties(win_tests PROPERTIES TIMEOUT 1500)
      # The real program in English, Simplified and Traditional Chinese: Wine takes the user's
      # language from the locale it starts with, and shares it with the programs it starts.
      foreach(run en:en_US.UTF-8 zh:zh_CN.UTF-8 zh_TW:zh_TW.UTF-8)
        string(REPLACE ":" ";" run ${run})
        list(GET run 0 name)
        list(GET run 1 locale)
        add_test(NAME win_language_${name} COMMAND hx_win_tests --gtest_filter=ProgramLanguage.*)
        set_tests_properties(win_language_${name} PROPERTIES
                             ENVIRONMENT "LC_ALL=${locale};LANG=${locale};HX_EXPECTED_LOCALE=${locale}" TIMEOUT 300)
      endforeach()
    endif()
  endif()

  # Each program runs as a lone .exe: it may import system DLLs only (read natively, no Wine).
  if(MINGW)
    find_program(HX_OBJDUMP NAMES ${HX_MINGW_PREFIX}-objdump REQUIRED)
    foreach(program Harlomyx HarlomyxTestHost)
      add_test(NAME ${program}_imports
               COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${HX_OBJDUMP} -DPROGRAM=$<TARGET_FILE:${program}>
                       -P ${CMAKE_SOURCE_DIR}/cmake/check-imports.cmake)
    endforeach()
  endif()
endif()

# The version for scripts/package (the downloads are named after it).
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/version.txt CONTENT "@PROJECT_VERSION@\n" @ONLY)
