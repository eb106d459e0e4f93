// The platform of the host that the test program was built for, and a host error and its words
// written as each host has them, so that one test states its case on both.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include "platform/windows_host_errors.h"
#include "platform/windows_platform.h"
#else
#include <cerrno>

#include "platform/posix_platform.h"
#endif

namespace vestralo::test {

#ifdef _WIN32
using HostPlatform = WindowsPlatform;
/// The host's own error of a case: the errno on POSIX, the Win32 code on Windows.
#define VESTRALO_HOST_ERROR(posix, windows) static_cast<int>(windows)
/// The host's own words for a case's error, as its platform reports them.
#define VESTRALO_HOST_WORDS(posix, windows) (windows)
#else
using HostPlatform = PosixPlatform;
#define VESTRALO_HOST_ERROR(posix, windows) (posix)
#define VESTRALO_HOST_WORDS(posix, windows) (posix)
#endif

}  // namespace vestralo::test
