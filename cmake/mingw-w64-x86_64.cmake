# Cross-compiling vestralo.exe for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# model, which std::thread needs). The tests built here run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(vestralo_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${vestralo_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${vestralo_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${vestralo_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${vestralo_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The one exe needs no DLL beyond Windows' own: zlib, the C++ runtime and the thread library are
# linked in.
set(ZLIB_USE_STATIC_LIBS ON)

find_program(VESTRALO_WINE NAMES wine64 wine)
if(VESTRALO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VESTRALO_WINE})
endif()
