# Install rules and the Debian package: `cmake --install` puts the program and its manual page
# in place, and `cpack -G DEB` packs the same files. Included at the end of the top
# CMakeLists.txt, once the vestralo target exists.
include(GNUInstallDirs)

install(TARGETS vestralo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian ships manual pages compressed with gzip -9n: the -n keeps the name and time stamp out
# of the archive, so the same page always gives the same bytes.
find_program(VESTRALO_GZIP gzip REQUIRED)
set(vestralo_manual_source ${PROJECT_SOURCE_DIR}/doc/vestralo.1)
set(vestralo_manual ${PROJECT_BINARY_DIR}/vestralo.1.gz)
add_custom_command(
  OUTPUT ${vestralo_manual}
  COMMAND ${VESTRALO_GZIP} -9n -c ${vestralo_manual_source} > ${vestralo_manual}
  DEPENDS ${vestralo_manual_source}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(vestralo_manual ALL DEPENDS ${vestralo_manual})
install(FILES ${vestralo_manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME vestralo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "give 2-D coded fax files the header mark that declares them")
# The lines of the package's long description, as Debian wants them: under 80 columns each.
set(CPACK_PACKAGE_DESCRIPTION "vestralo walks the fax image files of a directory that match a pattern,
decides for each whether its image data is 2-D coded, and gives 2-D coded
files that lack the header mark the header bytes that declare it, rewriting
up to three bytes in place. A dry run and a check of the image data guard
files from other fax software.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "vestralo developers <vestralo@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Left unset, the architecture is what `dpkg --print-architecture` says.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)
