# Debian has no Windows builds of the libraries the Linux build links. The header-only ones come
# from the build machine's own packages, through a folder that holds nothing else: the machine's
# /usr/include itself must not be searched by the cross-compiler.
set(_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${_headers})
foreach(_name fmt tl nlohmann xxhash.h)
    if(NOT EXISTS /usr/include/${_name})
        message(FATAL_ERROR "/usr/include/${_name} is missing: run scripts/install-deps.sh")
    endif()
    file(CREATE_LINK /usr/include/${_name} ${_headers}/${_name} SYMBOLIC)
endforeach()

add_library(launcher_host_headers INTERFACE)
target_include_directories(launcher_host_headers SYSTEM INTERFACE ${_headers})

add_library(tl::expected ALIAS launcher_host_headers)
add_library(nlohmann_json::nlohmann_json ALIAS launcher_host_headers)
add_library(launcher_fmt INTERFACE)
target_link_libraries(launcher_fmt INTERFACE launcher_host_headers)
target_compile_definitions(launcher_fmt INTERFACE FMT_HEADER_ONLY)
add_library(fmt::fmt ALIAS launcher_fmt)

# xxHash header-only: its functions inlined into each user.
add_library(launcher_xxhash INTERFACE)
target_link_libraries(launcher_xxhash INTERFACE launcher_host_headers)
target_compile_definitions(launcher_xxhash INTERFACE XXH_INLINE_ALL)
add_library(PkgConfig::XXHASH ALIAS launcher_xxhash)
