# The Windows release artifact: a zip of the stripped vestralo.exe, the Windows README, the
# Windows notes, the licence and the manual page as plain text (Windows has no man), the text
# files with CR LF line ends as Windows' own editors expect. Every build of the exe leaves it in
# the build directory; `cmake --build --preset windows --target windows-package` makes it alone.
set(vestralo_package_name vestralo-${PROJECT_VERSION}-windows-x86_64)
set(vestralo_package_dir ${PROJECT_BINARY_DIR}/${vestralo_package_name})
set(vestralo_package_zip ${PROJECT_BINARY_DIR}/${vestralo_package_name}.zip)
find_program(VESTRALO_GROFF groff REQUIRED)
# The exe keeps the MinGW runtime's debug information, which a user has no use for.
if(NOT CMAKE_STRIP)
  message(FATAL_ERROR "the Windows package needs the MinGW-w64 strip program")
endif()

add_custom_command(
  OUTPUT ${vestralo_package_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${vestralo_package_dir} ${vestralo_package_zip}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${vestralo_package_dir}
  COMMAND ${CMAKE_STRIP} -o ${vestralo_package_dir}/vestralo.exe $<TARGET_FILE:vestralo>
  COMMAND ${CMAKE_COMMAND} -DFROM=${PROJECT_SOURCE_DIR}/doc/README-windows.txt
          -DTO=${vestralo_package_dir}/README.txt -P ${PROJECT_SOURCE_DIR}/cmake/CrLfText.cmake
  COMMAND ${CMAKE_COMMAND} -DFROM=${PROJECT_SOURCE_DIR}/doc/windows.md
          -DTO=${vestralo_package_dir}/windows.md -P ${PROJECT_SOURCE_DIR}/cmake/CrLfText.cmake
  COMMAND ${CMAKE_COMMAND} -DFROM=${PROJECT_SOURCE_DIR}/LICENSE
          -DTO=${vestralo_package_dir}/LICENSE.txt -P ${PROJECT_SOURCE_DIR}/cmake/CrLfText.cmake
  # Plain UTF-8 text: no overstriking, no terminal escapes.
  COMMAND ${CMAKE_COMMAND} -DGROFF=${VESTRALO_GROFF} -DPAGE=${PROJECT_SOURCE_DIR}/doc/vestralo.1
          -DTEXT=${vestralo_package_dir}/vestralo.txt -P ${PROJECT_SOURCE_DIR}/cmake/ManualText.cmake
  COMMAND ${CMAKE_COMMAND} -DFROM=${vestralo_package_dir}/vestralo.txt
          -DTO=${vestralo_package_dir}/vestralo.txt -P ${PROJECT_SOURCE_DIR}/cmake/CrLfText.cmake
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}
          ${CMAKE_COMMAND} -E tar cf ${vestralo_package_zip} --format=zip ${vestralo_package_name}
  DEPENDS vestralo ${PROJECT_SOURCE_DIR}/doc/README-windows.txt ${PROJECT_SOURCE_DIR}/doc/windows.md
          ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/doc/vestralo.1
          ${PROJECT_SOURCE_DIR}/cmake/ManualText.cmake ${PROJECT_SOURCE_DIR}/cmake/CrLfText.cmake
  VERBATIM)
add_custom_target(windows-package ALL DEPENDS ${vestralo_package_zip})
