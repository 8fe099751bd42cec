# The fuzz build: every target instrumented for libFuzzer and built with the address and
# undefined-behaviour sanitizers, so the fuzz targets link the program's own libraries. Needs clang
# and its runtime (clang-14 and libclang-rt-14-dev here); bench/fuzz.sh configures it.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "LAUNCHER_FUZZ needs clang: -DCMAKE_C_COMPILER=clang-14 "
        "-DCMAKE_CXX_COMPILER=clang++-14")
endif()
foreach(flag -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:${flag}>)
endforeach()
add_link_options(-fsanitize=address,undefined)
