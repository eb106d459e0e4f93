# Fails unless the manual page and the Debian changelog name the version of the build.
#
#   cmake -DVERSION=X.Y.Z -DSOURCE_DIR=DIR -P CheckVersion.cmake
file(STRINGS ${SOURCE_DIR}/doc/vestralo.1 title REGEX "^\\.TH ")
if(NOT title MATCHES "\"vestralo ([^\"]*)\"")
  message(FATAL_ERROR "doc/vestralo.1: no \"vestralo VERSION\" in its .TH line: ${title}")
endif()
set(manual_version ${CMAKE_MATCH_1})

file(STRINGS ${SOURCE_DIR}/debian/changelog entry LIMIT_COUNT 1)
if(NOT entry MATCHES "^vestralo \\(([^)]*)\\)")
  message(FATAL_ERROR "debian/changelog: its first line names no version: ${entry}")
endif()
set(changelog_version ${CMAKE_MATCH_1})

if(NOT manual_version STREQUAL VERSION OR NOT changelog_version STREQUAL VERSION)
  message(FATAL_ERROR "versions differ: build ${VERSION}, doc/vestralo.1 ${manual_version}, "
                      "debian/changelog ${changelog_version}")
endif()
