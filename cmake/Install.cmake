# Installing solvane like any program: `cmake --install` and a Debian package.
#
#   bin/solvane              the program
#   lib/solvane/             the module and the libraries the program and it share
#   share/solvane/data/      catalogue, instructions, parameters, visit plans, scenarios
#   share/solvane/           the reference-channel template
#   share/doc/solvane/       the installed program's README, its documents, copyright
#   share/man/man1/          the manual page, solvane.1.gz
#
# The program finds the module and the data beside itself (the build tree) or
# else at these places relative to itself, and the installed program and
# libraries find each other through $ORIGIN, so an installation runs from
# wherever its prefix puts it and names no path of the build tree.

include(GNUInstallDirs)

set(SOLVANE_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/solvane)
set(SOLVANE_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/solvane)

# The installed folders as the program sees them from its own folder; the
# program is compiled with them, so it and its installation agree.
file(RELATIVE_PATH SOLVANE_LIBDIR_FROM_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBDIR}/solvane)
file(RELATIVE_PATH SOLVANE_DATADIR_FROM_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/solvane)
target_compile_definitions(solvane_platform PRIVATE
  SOLVANE_INSTALLED_LIBRARIES="${SOLVANE_LIBDIR_FROM_PROGRAM}"
  SOLVANE_INSTALLED_DATA="${SOLVANE_DATADIR_FROM_PROGRAM}")

# The libraries installed beside the module; the link to a remote instrument
# joins them where it is built.
set(SOLVANE_PRIVATE_LIBRARIES solvane solvane_platform solvane_sim)
if(TARGET solvane_link)
  list(APPEND SOLVANE_PRIVATE_LIBRARIES solvane_link)
endif()

# The search paths are the same in the build tree and the installation, so
# installing never rewrites them: a rewrite in place pads the build tree's path
# with empty entries, which the loader reads as the current folder. The program
# looks beside itself first, as it does for its files; in the build tree every
# library lies there.
set_target_properties(solvane_host_program PROPERTIES
  INSTALL_RPATH "$ORIGIN;$ORIGIN/${SOLVANE_LIBDIR_FROM_PROGRAM}" BUILD_WITH_INSTALL_RPATH ON)
set_target_properties(${SOLVANE_PRIVATE_LIBRARIES} PROPERTIES
  INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)

install(TARGETS solvane_host_program RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${SOLVANE_PRIVATE_LIBRARIES} LIBRARY DESTINATION ${SOLVANE_INSTALL_LIBDIR})

# The data folder as in the source tree, the template beside it as the build
# puts it beside the program.
set(SOLVANE_REFCHANNEL_TEMPLATE ReferenceChannelEEPROM_Instr_.xml)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${SOLVANE_INSTALL_DATADIR}/data
        PATTERN ${SOLVANE_REFCHANNEL_TEMPLATE} EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/data/${SOLVANE_REFCHANNEL_TEMPLATE}
        DESTINATION ${SOLVANE_INSTALL_DATADIR})

# What is installed reads of the installed program: its own README (the
# repository's speaks of building it), the documents an engineer reads (not
# those about the source tree), the copyright, and the manual page, whose
# version the build puts in and which is gzipped as Debian keeps manual pages.
# Everything is made inside this build folder: installing it reads the source
# tree and writes nothing but the prefix.
set(SOLVANE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/solvane)
set(SOLVANE_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${SOLVANE_PACKAGING_DIR}/README.installed.md DESTINATION ${SOLVANE_INSTALL_DOCDIR}
        RENAME README.md)
install(FILES ${SOLVANE_PACKAGING_DIR}/copyright DESTINATION ${SOLVANE_INSTALL_DOCDIR})
set(SOLVANE_ENGINEER_DOCS outcomes visits scenarios parameters station history instrument-contract)
list(TRANSFORM SOLVANE_ENGINEER_DOCS PREPEND ${PROJECT_SOURCE_DIR}/docs/)
list(TRANSFORM SOLVANE_ENGINEER_DOCS APPEND .md)
install(FILES ${SOLVANE_ENGINEER_DOCS} DESTINATION ${SOLVANE_INSTALL_DOCDIR})

find_program(SOLVANE_GZIP gzip REQUIRED)
set(SOLVANE_MAN_PAGE ${CMAKE_BINARY_DIR}/packaging/solvane.1)
configure_file(${SOLVANE_PACKAGING_DIR}/solvane.1.in ${SOLVANE_MAN_PAGE} @ONLY)
# -n leaves out the name and time, so a page built twice is the same bytes.
add_custom_command(OUTPUT ${SOLVANE_MAN_PAGE}.gz
                   COMMAND ${SOLVANE_GZIP} -n -9 -f -k ${SOLVANE_MAN_PAGE}
                   DEPENDS ${SOLVANE_MAN_PAGE}
                   COMMENT "Compressing the manual page"
                   VERBATIM)
add_custom_target(solvane_man_page ALL DEPENDS ${SOLVANE_MAN_PAGE}.gz)
# Built with the program, so a build of the program alone installs whole.
add_dependencies(solvane_host_program solvane_man_page)
install(FILES ${SOLVANE_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package: `cpack -G DEB` in a release build folder.
set(CPACK_PACKAGE_NAME solvane)
set(CPACK_PACKAGE_VENDOR "Solvane developers")
set(CPACK_PACKAGE_CONTACT "Solvane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Service checks of a real-time PCR instrument")
# In lines, as a package's description is shown.
set(CPACK_PACKAGE_DESCRIPTION
    "The service-check module of a real-time PCR instrument and its simulated
instrument, the solvane program that runs the checks and visits from a terminal,
a local web station for the service engineer and self-contained HTML reports of
the service history.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Solvane developers")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
# Read by cpack when it packages: a package comes from an optimised build
# (Release, or RelWithDebInfo as scripts/demo.sh makes it: cpack strips the
# debug information).
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/SolvanePackageChecks.cmake)
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} @ONLY CONTENT [[
if(NOT "@CMAKE_BUILD_TYPE@" MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  message(WARNING "Packaging a build of type '@CMAKE_BUILD_TYPE@': packages come from an "
                  "optimised build, configured with -DCMAKE_BUILD_TYPE=Release (or "
                  "RelWithDebInfo, as scripts/demo.sh does).")
endif()
]])
include(CPack)
