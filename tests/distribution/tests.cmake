# The loopback test server is Debian's split cpp-httplib: its compile flags must match the library's.
pkg_check_modules(DIST_TEST_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
foreach(target distribution_tests update_tests)
    if(TARGET ${target})
        target_link_libraries(${target} PRIVATE PkgConfig::DIST_TEST_HTTPLIB)
    endif()
endforeach()
