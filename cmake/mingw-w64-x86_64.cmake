# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix threads), tests run under Wine:
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_ASM_COMPILER ${_triple}-gcc-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthreads go into each executable: no DLL needs to travel with it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest (and test discovery) start the executables through Wine, in a prefix of the build's own
# (scripts/wine-test.sh says why not directly).
set(LAUNCHER_WINE /usr/lib/wine/wine64 CACHE FILEPATH "The Wine loader that runs the tests")
set(LAUNCHER_WINEPREFIX "${CMAKE_BINARY_DIR}/wine-prefix" CACHE PATH "The tests' Wine prefix")
set(CMAKE_CROSSCOMPILING_EMULATOR
    bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-test.sh ${LAUNCHER_WINE} ${LAUNCHER_WINEPREFIX})
