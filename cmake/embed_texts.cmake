# Text files compiled into the program, so that they stay files the page's tooling can read:
#
#   launcher_embed_texts(OUTPUT header NAMESPACE ns TEXTS name file [name file ...])
#
# writes, at build time, a header of `inline constexpr std::string_view name` values in `ns`, each
# holding the bytes of its file. Run as a script (-P) it does the writing itself.

set(_launcher_embed_texts_script ${CMAKE_CURRENT_LIST_FILE})

function(launcher_embed_texts)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT;NAMESPACE" "TEXTS")
    set(files)
    set(pairs ${arg_TEXTS})
    while(pairs)
        list(POP_FRONT pairs name file)
        list(APPEND files ${file})
    endwhile()
    # A list would be split into separate arguments of the command.
    string(REPLACE ";" "|" texts "${arg_TEXTS}")
    add_custom_command(OUTPUT ${arg_OUTPUT}
        COMMAND ${CMAKE_COMMAND} -DOUTPUT=${arg_OUTPUT} -DNAMESPACE=${arg_NAMESPACE}
            -DTEXTS=${texts} -P ${_launcher_embed_texts_script}
        DEPENDS ${files} ${_launcher_embed_texts_script}
        COMMENT "Embedding ${files}"
        VERBATIM)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    string(REPLACE "|" ";" pairs "${TEXTS}")
    set(body "")
    while(pairs)
        list(POP_FRONT pairs name file)
        file(READ ${file} hex HEX)
        # Character literals: a byte above 0x7f would narrow in a braced list of numbers.
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
        string(APPEND body "inline constexpr char ${name}_bytes[] = {${bytes}'\\0'};\n"
            "inline constexpr std::string_view ${name}{${name}_bytes, sizeof ${name}_bytes - 1};\n")
    endwhile()
    file(WRITE ${OUTPUT} "#pragma once\n// Generated from the text files; do not edit.\n\n"
        "#include <string_view>\n\nnamespace ${NAMESPACE} {\n\n${body}\n} // namespace ${NAMESPACE}\n")
endif()
