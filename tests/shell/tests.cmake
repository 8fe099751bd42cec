# The window's context, the helpers run by the shell tests as separate programs, and the tool.
if(TARGET launcher_window_context)
    file(GLOB window_context_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/window/*_test.cpp)
    target_sources(shell_tests PRIVATE ${window_context_tests})
    target_link_libraries(shell_tests PRIVATE launcher_window_context PkgConfig::BROTLIENC
        OpenSSL::Crypto)
    target_compile_definitions(shell_tests PRIVATE
        LAUNCHER_ASSET_DIR="$<TARGET_PROPERTY:launcher_window_context,LAUNCHER_ASSET_DIR>")
endif()

add_executable(launcher_dir_probe ${CMAKE_CURRENT_LIST_DIR}/launcher_dir_probe.cpp)
target_link_libraries(launcher_dir_probe PRIVATE launcher_shell launcher_warnings)
add_dependencies(shell_tests launcher_dir_probe launcher-invoke)
target_compile_definitions(shell_tests PRIVATE
    LAUNCHER_DIR_PROBE="$<TARGET_FILE:launcher_dir_probe>"
    LAUNCHER_INVOKE="$<TARGET_FILE:launcher-invoke>")
