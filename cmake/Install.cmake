# Install rules: `cmake --install` puts the program, its manual page and its shell completions
# in place. The page is installed as it is; a package build compresses it. Included at the end
# of the top CMakeLists.txt, once the vestralo target exists.
include(GNUInstallDirs)

install(TARGETS vestralo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/vestralo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The shell completions, where bash-completion, zsh and fish look for a package's own. Windows
# has none of these shells.
if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/completions/vestralo.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vestralo)
  install(FILES ${PROJECT_SOURCE_DIR}/completions/_vestralo
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
  install(FILES ${PROJECT_SOURCE_DIR}/completions/vestralo.fish
          DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
endif()
