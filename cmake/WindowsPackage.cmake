# The Windows release artifact: a zip of vestralo.exe, the README, the licence and the manual
# page as plain text (Windows has no man). `cmake --build --preset windows --target
# windows-package` leaves it in the build directory.
set(vestralo_package_name vestralo-${PROJECT_VERSION}-windows-x86_64)
set(vestralo_package_dir ${PROJECT_BINARY_DIR}/${vestralo_package_name})
set(vestralo_package_zip ${PROJECT_BINARY_DIR}/${vestralo_package_name}.zip)
find_program(VESTRALO_GROFF groff REQUIRED)

add_custom_command(
  OUTPUT ${vestralo_package_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${vestralo_package_dir} ${vestralo_package_zip}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${vestralo_package_dir}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vestralo> ${vestralo_package_dir}/vestralo.exe
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${vestralo_package_dir}/README.md
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/doc/windows.md
          ${vestralo_package_dir}/windows.md
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${vestralo_package_dir}/LICENSE.txt
  # Plain UTF-8 text: no overstriking, no terminal escapes.
  COMMAND ${CMAKE_COMMAND} -DGROFF=${VESTRALO_GROFF} -DPAGE=${PROJECT_SOURCE_DIR}/doc/vestralo.1
          -DTEXT=${vestralo_package_dir}/vestralo.txt -P ${PROJECT_SOURCE_DIR}/cmake/ManualText.cmake
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}
          ${CMAKE_COMMAND} -E tar cf ${vestralo_package_zip} --format=zip ${vestralo_package_name}
  DEPENDS vestralo ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/doc/windows.md
          ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/doc/vestralo.1
          ${PROJECT_SOURCE_DIR}/cmake/ManualText.cmake
  VERBATIM)
add_custom_target(windows-package DEPENDS ${vestralo_package_zip})
