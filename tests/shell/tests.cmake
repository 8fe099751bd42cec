# Helpers run by the shell tests as separate programs.
if(TARGET shell_tests)
    add_executable(launcher_dir_probe ${CMAKE_CURRENT_LIST_DIR}/launcher_dir_probe.cpp)
    target_link_libraries(launcher_dir_probe PRIVATE launcher_shell launcher_warnings)
    add_dependencies(shell_tests launcher_dir_probe)
    target_compile_definitions(shell_tests PRIVATE
        LAUNCHER_DIR_PROBE="$<TARGET_FILE:launcher_dir_probe>")
endif()
