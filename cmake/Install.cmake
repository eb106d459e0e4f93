# Install rules: `cmake --install` puts the program and its manual page in place. The page is
# installed as it is; a package build compresses it. Included at the end of the top
# CMakeLists.txt, once the vestralo target exists.
include(GNUInstallDirs)

install(TARGETS vestralo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/vestralo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
