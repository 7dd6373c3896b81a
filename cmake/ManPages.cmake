# The man pages of orlimar and orlimar-sim, made from their --help by help2man at build time and
# installed to share/man/man1/; each names where the manual is installed (DOCDIR). Without help2man the build goes on without them. The target
# man_pages exists either way, so that a build of named targets can always ask for it.
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
    message(STATUS "Man pages: not made (needs help2man)")
    add_custom_target(man_pages)
    return()
endif()

set(man_pages "")
foreach(page
        "orlimar|orlimar|population clusters on a ring of 24 cells, in a window"
        "orlimar-sim|orlimar-sim|headless runs, sweeps, scans and sensitivity analyses of Orlimar's Model")
    string(REPLACE "|" ";" fields "${page}")
    list(GET fields 0 target)
    list(GET fields 1 name)
    list(GET fields 2 description)
    set(out ${CMAKE_BINARY_DIR}/man/${name}.1)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/make-man-page.sh ${HELP2MAN}
            $<TARGET_FILE:${target}> ${name} ${description} ${CMAKE_INSTALL_FULL_DOCDIR} ${out}
        DEPENDS ${target} ${PROJECT_SOURCE_DIR}/cmake/make-man-page.sh
        COMMENT "Making the man page ${name}.1"
        VERBATIM)
    list(APPEND man_pages ${out})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
