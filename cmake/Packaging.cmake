# The Debian package zuvo_<version>_<arch>.deb: the program folder /opt/zuvo as the ordinary install
# rules lay it out, plus what only the package installs (component "deb", left out of a plain
# "cmake --install"): the unit QVService.service running as the user zuvo, the polkit rule that lets the
# group zuvo control that unit, and the menu entry of the control panel. "cmake --build <dir> --target
# deb" builds the programs and the package (packaging/deb/build-deb.sh); the maintainer scripts in
# packaging/deb/ create the user and the writable parts of the folder.
set(ZUVO_PACKAGE_FOLDER /opt/zuvo)
set(ZUVO_PACKAGE_USER zuvo)

# The unit, from the template that -install fills in at run time, filled in here for the package's
# folder and user. Its group and umask let the panel of a member of the group read and write what the
# engine creates.
set(template_file ${PROJECT_SOURCE_DIR}/packaging/QVService.service.in)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${template_file})
file(READ ${template_file} unit)
string(REGEX REPLACE "^(#[^\n]*\n)+" "" unit "${unit}")
string(REPLACE "@DESCRIPTION@" "短信引擎" unit "${unit}")
string(REPLACE "@EXEC_START@" "\"${ZUVO_PACKAGE_FOLDER}/ZuvoEngineSVC\" -run" unit "${unit}")
string(REPLACE "@WORKING_DIRECTORY@" "${ZUVO_PACKAGE_FOLDER}" unit "${unit}")
string(REPLACE "@ENVIRONMENT@" "\"ZUVO_HOME=${ZUVO_PACKAGE_FOLDER}/\"" unit "${unit}")
string(REPLACE "@USER@"
    "User=${ZUVO_PACKAGE_USER}\nGroup=${ZUVO_PACKAGE_USER}\nUMask=0007\n" unit "${unit}")
if(unit MATCHES "@[A-Z_]+@")
    message(FATAL_ERROR "QVService.service.in has a placeholder the package does not fill in: ${CMAKE_MATCH_0}")
endif()
set(ZUVO_PACKAGED_UNIT ${PROJECT_BINARY_DIR}/packaging/QVService.service)
file(CONFIGURE OUTPUT ${ZUVO_PACKAGED_UNIT} CONTENT
    "# The message engine of ${ZUVO_PACKAGE_FOLDER} as installed by the package zuvo.\n${unit}")

install(FILES ${ZUVO_PACKAGED_UNIT} DESTINATION /lib/systemd/system COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/deb/zuvo.rules
    DESTINATION /usr/share/polkit-1/rules.d RENAME 60-zuvo.rules COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/deb/zuvo-panel.desktop
    DESTINATION /usr/share/applications COMPONENT deb EXCLUDE_FROM_ALL)
# The manual pages, the copyright, the changelog and the lintian override of the /opt layout, as Debian
# policy places them (build-deb.sh compresses the pages and the changelog).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/man/zuvoctl.1 DESTINATION /usr/share/man/man1 COMPONENT deb
    EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/man/ZuvoEngineSVC.8 DESTINATION /usr/share/man/man8
    COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/deb/copyright ${PROJECT_SOURCE_DIR}/packaging/deb/changelog
    DESTINATION /usr/share/doc/zuvo COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/deb/zuvo.lintian-overrides
    DESTINATION /usr/share/lintian/overrides RENAME zuvo COMPONENT deb EXCLUDE_FROM_ALL)

set(package_programs)
foreach(program ZuvoEngineSVC ZuvoEngine zuvoctl)
    if(TARGET ${program})
        list(APPEND package_programs ${program})
    endif()
endforeach()
add_custom_target(deb
    COMMAND ${PROJECT_SOURCE_DIR}/packaging/deb/build-deb.sh ${PROJECT_BINARY_DIR} ${PROJECT_VERSION}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    USES_TERMINAL
    COMMENT "Debian package zuvo ${PROJECT_VERSION}")
if(package_programs)
    add_dependencies(deb ${package_programs})
endif()

# The package's checks (scripts/package-check.sh): its contents, and an install, configure, start, stop,
# remove and purge in a disposable root.
if(ZUVO_BUILD_TESTS)
    enable_testing()
    add_test(NAME package_check COMMAND ${PROJECT_SOURCE_DIR}/scripts/package-check.sh)
    set_tests_properties(package_check PROPERTIES LABELS packaging TIMEOUT 1800 RUN_SERIAL TRUE
        SKIP_RETURN_CODE 77)
endif()
