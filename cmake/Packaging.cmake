# Installation and the Debian package. The version has one source, the
# project() call: the binary, the manual's header and the package name all
# take it from there.
include(GNUInstallDirs)
# Installing and packing take what the build made and never start a build of
# their own, so that the package test cannot race a build in the same tree.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(KORVANIX_MANUAL ${PROJECT_BINARY_DIR}/man/korvanix.1)
configure_file(${PROJECT_SOURCE_DIR}/man/korvanix.1.in ${KORVANIX_MANUAL} @ONLY)

install(TARGETS korvanix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${KORVANIX_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvanix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "KORVanix maintainers <korvanix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "password launcher for up to ten text-mode applications")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack puts the summary in front and indents the lines for the control file.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "KORVanix shows a boxed menu of up to ten application titles behind a master
password. Each application's file stays scrambled on disk except while the
application runs; a setup mode (korvanix /S) adds and deletes entries.

The scrambler keeps casual eyes out; it is not encryption.")

include(CPack)
