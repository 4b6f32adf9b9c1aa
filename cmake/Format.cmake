# The project's own C++ sources against its .clang-format: `format` rewrites them, `check-format` fails
# with each place that differs (scripts/test.sh runs it right after the build).
set(zuvo_format_patterns)
foreach(dir bench control engine foundation gateway panel sandbox tests)
    list(APPEND zuvo_format_patterns ${dir}/*.cpp ${dir}/*.h)
endforeach()
file(GLOB_RECURSE zuvo_format_sources CONFIGURE_DEPENDS LIST_DIRECTORIES false
    RELATIVE ${PROJECT_SOURCE_DIR} ${zuvo_format_patterns})
list(SORT zuvo_format_sources)

find_program(ZUVO_CLANG_FORMAT clang-format)
if(ZUVO_CLANG_FORMAT)
    add_custom_target(format
        COMMAND ${ZUVO_CLANG_FORMAT} -i ${zuvo_format_sources}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} COMMENT "Formatting the sources" VERBATIM)
    add_custom_target(check-format
        COMMAND ${ZUVO_CLANG_FORMAT} --dry-run --Werror ${zuvo_format_sources}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} COMMENT "Checking the sources' format" VERBATIM)
else()
    # Without the program the targets fail rather than pass unchecked.
    foreach(target format check-format)
        add_custom_target(${target}
            COMMAND ${CMAKE_COMMAND} -E echo "${target}: clang-format is not installed (scripts/packages.txt lists it)"
            COMMAND ${CMAKE_COMMAND} -E false VERBATIM)
    endforeach()
endif()
