# Installs the front end's packages when node_modules is missing or older than the lock file,
# and touches STAMP only then, so that the page is rebuilt only after a real install.
#   cmake -DFRONTEND_DIR=... -DSTAMP=... -P npm_ci.cmake
set(_installed "${FRONTEND_DIR}/node_modules/.package-lock.json")
if(NOT EXISTS "${_installed}" OR "${FRONTEND_DIR}/package-lock.json" IS_NEWER_THAN "${_installed}")
    message(STATUS "npm ci in ${FRONTEND_DIR}")
    execute_process(COMMAND npm ci --no-audit --no-fund
        WORKING_DIRECTORY "${FRONTEND_DIR}" RESULT_VARIABLE _status)
    if(NOT _status EQUAL 0)
        message(FATAL_ERROR "npm ci failed in ${FRONTEND_DIR}")
    endif()
    file(TOUCH "${STAMP}")
elseif(NOT EXISTS "${STAMP}")
    file(TOUCH "${STAMP}")
endif()
