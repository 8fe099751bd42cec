# The chosen backend's own cases.
if(TARGET platform_tests)
    file(GLOB platform_backend_tests CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_LIST_DIR}/${test_backend}/*_test.cpp)
    target_sources(platform_tests PRIVATE ${platform_backend_tests})
endif()
