# harlomyx-watch, the headless watcher for servers: the core with sd-bus (libsystemd), no Qt, in a
# .deb of its own (scripts/package-watch); its files install only as the component "watch", so the
# Qt program's package never takes them.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(HX_SYSTEMD IMPORTED_TARGET libsystemd)
endif()
if(NOT HX_SYSTEMD_FOUND)
  if(HX_BUILD_WATCH STREQUAL "ON")
    message(FATAL_ERROR "libsystemd (libsystemd-dev) is needed for harlomyx-watch")
  endif()
  message(STATUS "libsystemd not found: harlomyx-watch is not built (-DHX_BUILD_WATCH=ON requires it)")
  return()
endif()

include(GNUInstallDirs)

add_library(hx_watch STATIC
  watch/watch_options.cpp watch/watch_options.h watch/logind_sdbus.cpp watch/logind_sdbus.h
  watch/watch_system.cpp watch/watch_system.h watch/watch_services.cpp watch/watch_services.h
  watch/task_choice.cpp watch/task_choice.h
  platform/command_linux.cpp platform/evidence_linux.cpp platform/files_linux.cpp platform/part_met_linux.cpp platform/text_linux.cpp platform/quit_signals_linux.cpp)
target_link_libraries(hx_watch PUBLIC hx_core PkgConfig::HX_SYSTEMD)

add_executable(harlomyx-watch watch/watch_main.cpp)
target_link_libraries(harlomyx-watch PRIVATE hx_watch)
target_compile_definitions(harlomyx-watch PRIVATE HX_VERSION_TEXT="${PROJECT_VERSION}")
set_target_properties(harlomyx-watch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

install(TARGETS harlomyx-watch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT watch EXCLUDE_FROM_ALL)
install(FILES resources/linux/watch/harlomyx-watch.service DESTINATION lib/systemd/system COMPONENT watch EXCLUDE_FROM_ALL)
install(FILES resources/linux/watch/harlomyx-watch.sysusers DESTINATION lib/sysusers.d RENAME harlomyx-watch.conf
  COMPONENT watch EXCLUDE_FROM_ALL)
install(FILES resources/linux/watch/50-harlomyx-watch.rules DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/rules.d
  COMPONENT watch EXCLUDE_FROM_ALL)
install(FILES resources/linux/watch/watch.conf DESTINATION /etc/harlomyx COMPONENT watch EXCLUDE_FROM_ALL)
install(FILES resources/linux/watch/harlomyx-watch.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT watch EXCLUDE_FROM_ALL)

if(HX_BUILD_TESTS)
  add_executable(hx_watch_tests tests/watch/watch_options_test.cpp tests/watch/watch_system_test.cpp
    tests/watch/task_choice_test.cpp)
  target_link_libraries(hx_watch_tests PRIVATE hx_watch GTest::gtest_main)
  target_compile_definitions(hx_watch_tests PRIVATE
    HX_WATCH_CONF_TEMPLATE="${CMAKE_CURRENT_SOURCE_DIR}/resources/linux/watch/watch.conf")
  add_test(NAME linux_watch_tests COMMAND hx_watch_tests)
  # The program itself against a fake logind and systemd on a private bus, a pseudo-terminal and a
  # notify socket; the second run's downloads come from a real amuled. They skip (77) when a tool is
  # missing.
  foreach(mode files amule)
    add_test(NAME linux_watch_e2e_${mode} COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/watch/watch_e2e.py
      $<TARGET_FILE:harlomyx-watch> ${mode})
    set_tests_properties(linux_watch_e2e_${mode} PROPERTIES TIMEOUT 480 SKIP_RETURN_CODE 77 RUN_SERIAL ON ENVIRONMENT
      "LC_ALL=C.UTF-8;DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/hx-no-system-bus")
  endforeach()
  # Runs that must end without a power request, or with their OnDone, where the client's unit is
  # slow to stop, canceled.met is no regular file, or one name stands for two downloads.
  add_test(NAME linux_watch_e2e_faults COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/watch/watch_faults_e2e.py
    $<TARGET_FILE:harlomyx-watch>)
  set_tests_properties(linux_watch_e2e_faults PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 RUN_SERIAL ON ENVIRONMENT
    "LC_ALL=C.UTF-8;DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/hx-no-system-bus")
  add_test(NAME linux_watch_help COMMAND harlomyx-watch --help)
  set_tests_properties(linux_watch_help PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8" PASS_REGULAR_EXPRESSION "Usage: harlomyx-watch")
endif()
