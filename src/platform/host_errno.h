// The error numbers that the platform's calls return: the host C library's errno values, and
// for the POSIX ones that a host's C library lacks (the Windows one has no removable-medium or
// network-file-system names), values of their own, which that host's platform gives when one of
// its own errors has that meaning.
#pragma once

#include <cerrno>

#ifndef ENOMEDIUM
#define ENOMEDIUM 1001
#endif
#ifndef EMEDIUMTYPE
#define EMEDIUMTYPE 1002
#endif
#ifndef EREMOTEIO
#define EREMOTEIO 1003
#endif
#ifndef EUCLEAN
#define EUCLEAN 1004
#endif
#ifndef ESTALE
#define ESTALE 1005
#endif
#ifndef EDQUOT
#define EDQUOT 1006
#endif
