# The Windows whole-system test: launcher-invoke.exe under Wine against nginx on the Linux side,
# with a small Wow.exe of its own.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_executable(e2e_wow ${CMAKE_CURRENT_LIST_DIR}/wow.cpp)
target_link_libraries(e2e_wow PRIVATE launcher_warnings)
add_test(NAME e2e_invoke_windows
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/invoke_windows_e2e.py
        ${PROJECT_SOURCE_DIR} $<TARGET_FILE:launcher-invoke>
        $<TARGET_FILE:launcher-make-distribution> $<TARGET_FILE:e2e_wow> ${LAUNCHER_WINE}
        ${LAUNCHER_WINEPREFIX})
set_tests_properties(e2e_invoke_windows PROPERTIES LABELS e2e TIMEOUT 240 SKIP_RETURN_CODE 77
    ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
