# The window under Xvfb. launcher-gui-probe is the launcher built with a test hook (the page's console
# on standard output, one extra page script from LAUNCHER_GUI_PROBE_SCRIPT); the product has neither.
if(TARGET launcher)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    pkg_check_modules(GUI_TEST_X11 REQUIRED IMPORTED_TARGET x11)

    add_executable(launcher-gui-probe ${PROJECT_SOURCE_DIR}/shell/main.cpp)
    target_compile_definitions(launcher-gui-probe PRIVATE LAUNCHER_GUI_PROBE)
    target_link_libraries(launcher-gui-probe PRIVATE launcher_window_context launcher_platform_gtk
        launcher_warnings nlohmann_json::nlohmann_json pthread)

    # The window layer's own parts that need no display: the main-thread queue, events, state.
    pkg_check_modules(GUI_TEST_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
    add_executable(platform_gtk_tests ${CMAKE_CURRENT_SOURCE_DIR}/gui/platform_gtk_test.cpp)
    target_link_libraries(platform_gtk_tests PRIVATE launcher_platform_gtk PkgConfig::GUI_TEST_GLIB
        GTest::gtest GTest::gtest_main launcher_warnings pthread)
    gtest_discover_tests(platform_gtk_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS gui)

    add_executable(gui-close-window ${CMAKE_CURRENT_SOURCE_DIR}/gui/close_window.c)
    target_link_libraries(gui-close-window PRIVATE PkgConfig::GUI_TEST_X11 launcher_warnings)

    set(_gui_cases no_display window bridge framework zoom film storage drag close_button opener
        navigation
        close_while_busy window_manager)
    foreach(case ${_gui_cases})
        add_test(NAME gui_${case}
            COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/gui/gui_test.py ${case}
                $<TARGET_FILE:launcher> $<TARGET_FILE:launcher-gui-probe> $<TARGET_FILE:gui-close-window>
                ${CMAKE_CURRENT_SOURCE_DIR}/gui/probes ${LAUNCHER_DISTRIBUTION_URL})
        # The page checks for updates at start against the built-in address: no server may hold it.
        set_tests_properties(gui_${case} PROPERTIES LABELS gui TIMEOUT 300 SKIP_RETURN_CODE 77
            RESOURCE_LOCK launcher_distribution_port ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
    endforeach()
endif()
