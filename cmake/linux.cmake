# The Linux front end: Qt 6 windows, logind power requests, packaged as a .deb by
# scripts/package-desktop.
if(HX_BUILD_LINUX STREQUAL "ON")
  find_package(Qt6 REQUIRED COMPONENTS Widgets DBus Test LinguistTools)
else()
  find_package(Qt6 QUIET COMPONENTS Widgets DBus Test LinguistTools)
  if(NOT Qt6_FOUND)
    message(STATUS "Qt 6 not found: the Linux front end is not built (-DHX_BUILD_LINUX=ON requires it)")
    return()
  endif()
endif()

include(GNUInstallDirs)
set(HX_SRC ${CMAKE_CURRENT_SOURCE_DIR})
# moc's files include each header by its path from an include folder (the source root), not by a
# path from the build folder: otherwise the build folder's place shows in the program's debug
# information, and so in its build ID.
set(CMAKE_AUTOMOC_PATH_PREFIX ON)

add_library(hx_linux STATIC
  platform/files_linux.cpp platform/files_linux.h platform/logind_linux.cpp platform/logind_linux.h
  platform/part_met_linux.cpp platform/part_met_linux.h platform/profile_linux.cpp platform/profile_linux.h
  platform/text_linux.cpp platform/text_linux.h platform/quit_signals_linux.cpp platform/quit_signals_linux.h
  platform/ec_transport_linux.cpp platform/ec_transport.h platform/evidence_linux.cpp platform/evidence_linux.h
  platform/command_linux.cpp platform/command_linux.h platform/listener_linux.cpp platform/listener_linux.h
  ui_qt/dialogs_qt.cpp ui_qt/dialogs_qt.h ui_qt/translation_qt.cpp ui_qt/translation_qt.h
  ui_qt/main_window_qt.cpp ui_qt/main_window_qt.h ui_qt/warning_window_qt.cpp ui_qt/warning_window_qt.h
  ui_qt/wording_qt.cpp ui_qt/wording_qt.h)
set_target_properties(hx_linux PROPERTIES AUTOMOC ON)
target_link_libraries(hx_linux PUBLIC hx_core hx_md5 Qt6::Widgets Qt6::DBus)

# Icons and the translations, built into every program that shows the windows: every .ts there is
# (HX_TS_FILES, cmake/translations.cmake), as the other programs take them. The first format of
# rcc's data holds no file times (later ones hold each file's, so every build would differ).
qt_add_lrelease(hx_linux TS_FILES ${HX_TS_FILES} QM_FILES_OUTPUT_VARIABLE HX_QM_FILES)
function(hx_add_linux_resources target)
  qt_add_resources(${target} "hx_icons_${target}" PREFIX "/harlomyx" BASE resources
    FILES resources/harlomyx.ico resources/tray.ico OPTIONS --format-version 1)
  qt_add_resources(${target} "hx_i18n_${target}" PREFIX "/i18n" BASE ${CMAKE_CURRENT_BINARY_DIR}
    FILES ${HX_QM_FILES} OPTIONS --format-version 1)
endfunction()

add_executable(harlomyx app/main_linux.cpp)
target_link_libraries(harlomyx PRIVATE hx_linux)
# --version answers with the one version of the project.
target_compile_definitions(harlomyx PRIVATE HX_VERSION_TEXT="${PROJECT_VERSION}")
set_target_properties(harlomyx PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
hx_add_linux_resources(harlomyx)

# hicolor icons from the program's icon.
set(HX_HICOLOR_DIR ${CMAKE_BINARY_DIR}/hicolor)
add_custom_command(OUTPUT ${HX_HICOLOR_DIR}/256x256/apps/harlomyx.png
  COMMAND bash ${HX_SRC}/resources/linux/make-hicolor.sh ${HX_SRC}/resources/harlomyx.ico ${HX_HICOLOR_DIR}
  DEPENDS ${HX_SRC}/resources/harlomyx.ico ${HX_SRC}/resources/linux/make-hicolor.sh
  COMMENT "hicolor icons")
add_custom_target(hx_hicolor ALL DEPENDS ${HX_HICOLOR_DIR}/256x256/apps/harlomyx.png)

# The desktop package's files (scripts/package-desktop), as the component "desktop": the watcher's
# files are a component of their own.
install(TARGETS harlomyx RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
install(FILES resources/linux/harlomyx.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
install(DIRECTORY ${HX_HICOLOR_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor COMPONENT desktop)
install(FILES resources/linux/org.example.harlomyx.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
  COMPONENT desktop)
install(FILES resources/linux/harlomyx.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT desktop)

if(HX_BUILD_TESTS)
  add_executable(hx_linux_platform_tests tests/linux/platform_linux_test.cpp)
  target_link_libraries(hx_linux_platform_tests PRIVATE hx_linux GTest::gtest_main GTest::gmock)
  add_test(NAME linux_platform_tests COMMAND hx_linux_platform_tests)

  # amuled's External Connections over real sockets; the amuled half skips when amuled is missing.
  add_executable(hx_ec_linux_tests tests/linux/ec_amuled_test.cpp)
  target_link_libraries(hx_ec_linux_tests PRIVATE hx_linux GTest::gtest_main)
  add_test(NAME linux_ec_tests COMMAND hx_ec_linux_tests)
  set_tests_properties(linux_ec_tests PROPERTIES TIMEOUT 180)

  add_executable(hx_qt_ui_tests tests/linux/ui_qt_test.cpp tests/linux/fakes_qt.h)
  set_target_properties(hx_qt_ui_tests PROPERTIES AUTOMOC ON)
  target_link_libraries(hx_qt_ui_tests PRIVATE hx_linux Qt6::Test)
  hx_add_linux_resources(hx_qt_ui_tests)
  add_test(NAME linux_ui_tests COMMAND hx_qt_ui_tests)
  set_tests_properties(linux_ui_tests PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")

  add_executable(hx_logind_tests tests/linux/logind_test.cpp)
  set_target_properties(hx_logind_tests PROPERTIES AUTOMOC ON)
  target_link_libraries(hx_logind_tests PRIVATE hx_linux Qt6::Test)
  hx_add_linux_resources(hx_logind_tests)
  add_test(NAME linux_logind_tests COMMAND hx_logind_tests)
  # DBUS_SYSTEM_BUS_ADDRESS points nowhere: the tests make their own bus and never reach the system's.
  set_tests_properties(linux_logind_tests PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/hx-no-system-bus")

  # --help answers without a display.
  add_test(NAME linux_help COMMAND harlomyx --help)
  set_tests_properties(linux_help PROPERTIES ENVIRONMENT "DISPLAY=;WAYLAND_DISPLAY=;QT_QPA_PLATFORM="
    PASS_REGULAR_EXPRESSION "用法：harlomyx.*setting\\.ini")

  # The real program on a virtual display with a tray host and a fake logind; the second run gets
  # its downloads from a real amuled, the third sleeps instead of powering off. They skip (77) when a
  # tool is missing.
  foreach(mode files amule sleep)
    add_test(NAME linux_e2e_${mode} COMMAND bash ${HX_SRC}/tests/linux/e2e_linux.sh $<TARGET_FILE:harlomyx> ${mode})
    set_tests_properties(linux_e2e_${mode} PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77 RUN_SERIAL ON)
  endforeach()
endif()
