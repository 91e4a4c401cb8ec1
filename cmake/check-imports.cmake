# Fails unless every DLL that PROGRAM imports ships with Windows 7 and later, so that the program runs
# as a lone .exe (no MinGW runtime DLL such as libstdc++, libgcc or libwinpthread beside it, and no
# DLL that only newer Windows versions have: functions from those are looked up at run time).
# Usage: cmake -DOBJDUMP=<mingw objdump> -DPROGRAM=<exe> -P check-imports.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT OBJDUMP OR NOT PROGRAM)
  message(FATAL_ERROR "usage: cmake -DOBJDUMP=... -DPROGRAM=... -P check-imports.cmake")
endif()
execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE dump ERROR_VARIABLE err
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed: ${err}")
endif()

# Windows 7 SP1 system DLLs that the program may link against.
set(system_dlls advapi32 comctl32 comdlg32 dwmapi gdi32 imm32 kernel32 msvcrt ntdll ole32 oleaut32
    iphlpapi powrprof shell32 shlwapi user32 uxtheme version winmm ws2_32)

string(REGEX MATCHALL "DLL Name: [^\r\n]+" entries "${dump}")
if(NOT entries)
  message(FATAL_ERROR "${PROGRAM}: no import table found")
endif()
set(foreign "")
set(seen "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^DLL Name: *" "" dll "${entry}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  string(REGEX REPLACE "\\.dll$" "" base "${dll}")
  list(APPEND seen "${dll}")
  if(NOT base IN_LIST system_dlls)
    list(APPEND foreign "${dll}")
  endif()
endforeach()
list(REMOVE_DUPLICATES seen)
list(REMOVE_DUPLICATES foreign)
if(foreign)
  message(FATAL_ERROR "${PROGRAM} imports DLLs that Windows 7 does not ship: ${foreign}")
endif()
message(STATUS "${PROGRAM} imports only system DLLs: ${seen}")
