# The JSON text of --json is written by nlohmann-json (Debian's nlohmann-json3-dev), a
# header-only library. The MinGW build takes the same header: its directory is put in the build
# tree on its own, so that no other header of the host's /usr/include reaches the Windows build.
if(CMAKE_CROSSCOMPILING)
  find_path(VESTRALO_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(vestralo_json_dir ${PROJECT_BINARY_DIR}/json-include)
  file(MAKE_DIRECTORY ${vestralo_json_dir})
  file(CREATE_LINK ${VESTRALO_JSON_INCLUDE}/nlohmann ${vestralo_json_dir}/nlohmann SYMBOLIC)
  add_library(vestralo_json INTERFACE)
  target_include_directories(vestralo_json SYSTEM INTERFACE ${vestralo_json_dir})
  add_library(nlohmann_json::nlohmann_json ALIAS vestralo_json)
else()
  find_package(nlohmann_json 3 REQUIRED)
endif()
