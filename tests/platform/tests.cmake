# The program the Windows process and launch tests start (and copy as a quiet game).
if(WIN32)
    # Built beside the tests, where they look for it.
    add_executable(platform_probe ${CMAKE_CURRENT_LIST_DIR}/win32/probe.cpp)
    target_link_libraries(platform_probe PRIVATE launcher_platform launcher_warnings)
    target_compile_definitions(platform_probe PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN)
    add_dependencies(platform_tests platform_probe)
    add_dependencies(launch_tests platform_probe)
    add_dependencies(update_tests platform_probe)
endif()
