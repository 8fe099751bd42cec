# The window under Xvfb. launcher-gui-probe is the launcher built with a test hook (the page's console
# on standard output, one extra page script from LAUNCHER_GUI_PROBE_SCRIPT); the product has neither.
if(TARGET launcher)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    pkg_check_modules(GUI_TEST_X11 REQUIRED IMPORTED_TARGET x11)

    add_executable(launcher-gui-probe ${PROJECT_SOURCE_DIR}/shell/main.cpp
        ${PROJECT_SOURCE_DIR}/shell/global_scripts.cpp)
    target_compile_definitions(launcher-gui-probe PRIVATE LAUNCHER_GUI_PROBE)
    target_link_libraries(launcher-gui-probe PRIVATE launcher_shell launcher_platform_gtk launcher_warnings
        nlohmann_json::nlohmann_json pthread)

    add_executable(gui-close-window ${CMAKE_CURRENT_SOURCE_DIR}/gui/close_window.c)
    target_link_libraries(gui-close-window PRIVATE PkgConfig::GUI_TEST_X11)

    set(_gui_cases no_display window bridge zoom film storage drag close_button opener)
    foreach(case ${_gui_cases})
        add_test(NAME gui_${case}
            COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/gui/gui_test.py ${case}
                $<TARGET_FILE:launcher> $<TARGET_FILE:launcher-gui-probe> $<TARGET_FILE:gui-close-window>
                ${CMAKE_CURRENT_SOURCE_DIR}/gui/probes)
        # The page checks for updates at start against the built-in address: no server may hold it.
        set_tests_properties(gui_${case} PROPERTIES LABELS gui TIMEOUT 300
            RESOURCE_LOCK launcher_distribution_port ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
    endforeach()
endif()
