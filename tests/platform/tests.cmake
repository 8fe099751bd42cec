# The chosen backend's own cases, and the program the Windows process tests start.
if(TARGET platform_tests)
    file(GLOB platform_backend_tests CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_LIST_DIR}/${test_backend}/*_test.cpp)
    target_sources(platform_tests PRIVATE ${platform_backend_tests})
endif()
if(WIN32 AND TARGET platform_tests)
    # Built beside the tests, where they look for it.
    add_executable(platform_probe ${CMAKE_CURRENT_LIST_DIR}/win32/probe.cpp)
    target_link_libraries(platform_probe PRIVATE launcher_platform launcher_warnings)
    target_compile_definitions(platform_probe PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN)
    add_dependencies(platform_tests platform_probe)
endif()
