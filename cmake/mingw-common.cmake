set(CMAKE_C_COMPILER ${HX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${HX_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${HX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# One self-contained .exe: no libstdc++/libgcc/winpthread DLL beside it. No link time in the PE
# header either: the same source gives the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
# Tests registered with CTest run under Wine (the scripts set up the prefix and display).
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
endif()
