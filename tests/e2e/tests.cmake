# Whole-system tests: launcher-invoke against nginx, and the real window under Xvfb.
if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/windows_tests.cmake)
    return()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_e2e_dir ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
set(_e2e_invoke "")
if(TARGET launcher-invoke)
    set(_e2e_invoke $<TARGET_FILE:launcher-invoke>)
endif()
set(_e2e_launcher "")
if(TARGET launcher)
    set(_e2e_launcher $<TARGET_FILE:launcher>)
endif()

add_test(NAME e2e_invoke
    COMMAND ${Python3_EXECUTABLE} ${_e2e_dir}/invoke_e2e.py ${PROJECT_SOURCE_DIR}
        "${_e2e_invoke}" $<TARGET_FILE:launcher-make-distribution>)
add_test(NAME e2e_window
    COMMAND ${Python3_EXECUTABLE} ${_e2e_dir}/window_e2e.py ${PROJECT_SOURCE_DIR}
        "${_e2e_launcher}" $<TARGET_FILE:launcher-make-distribution> ${LAUNCHER_DOCUMENT_KEY_PATH}
        ${LAUNCHER_DISTRIBUTION_URL} ${LAUNCHER_BUILD_FRONTEND} ${PROJECT_BINARY_DIR}/e2e)
set_tests_properties(e2e_invoke e2e_window PROPERTIES
    LABELS e2e SKIP_RETURN_CODE 77 ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
set_tests_properties(e2e_invoke PROPERTIES TIMEOUT 180)
# The window talks to the built-in address, so only one such test may hold its port.
set_tests_properties(e2e_window PROPERTIES TIMEOUT 300 RESOURCE_LOCK launcher_distribution_port)

add_test(NAME e2e_make_distribution
    COMMAND ${Python3_EXECUTABLE} ${_e2e_dir}/make_distribution_e2e.py ${PROJECT_SOURCE_DIR}
        $<TARGET_FILE:launcher-make-distribution>)
set_tests_properties(e2e_make_distribution PROPERTIES LABELS e2e TIMEOUT 120
    ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
