# The page's own tests: Vitest for the pure functions, and Chromium driving the built page.
# They install the locked npm packages first when the tree has none yet (or older ones).
if(CMAKE_CROSSCOMPILING)
    return() # the page is the same for every build; the native build tests it
endif()
find_program(LAUNCHER_NPM npm)
if(NOT LAUNCHER_NPM)
    message(STATUS "npm not found: the page's tests are not registered")
    return()
endif()

set(launcher_frontend_dir ${PROJECT_SOURCE_DIR}/frontend)
# The same rule as the page's build: install when nothing is installed or the lock file is newer.
set(launcher_frontend_install
    "cd '${launcher_frontend_dir}' && if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then npm ci --no-audit --no-fund; fi")

add_test(NAME frontend_npm_install COMMAND bash -c "${launcher_frontend_install}")
add_test(NAME frontend_unit COMMAND bash -c "cd '${launcher_frontend_dir}' && npm test")
add_test(NAME frontend_browser COMMAND bash -c "cd '${launcher_frontend_dir}' && npm run test:browser")

set_tests_properties(frontend_npm_install PROPERTIES LABELS frontend TIMEOUT 600
    FIXTURES_SETUP launcher_frontend_packages)
set_tests_properties(frontend_unit PROPERTIES LABELS frontend TIMEOUT 300
    FIXTURES_REQUIRED launcher_frontend_packages)
set_tests_properties(frontend_browser PROPERTIES LABELS frontend TIMEOUT 900
    FIXTURES_REQUIRED launcher_frontend_packages)
