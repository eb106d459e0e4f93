#include "files/host_error.h"

#include <cerrno>

namespace vestralo {

int CriticalError(int error_code) {
  switch (error_code) {
    case EROFS:
      return 70;  // write-protected disk
    case ENXIO:
    case ENODEV:
      return 68;  // unknown unit
    case ENOMEDIUM:
      return 71;  // drive not ready
    case EMEDIUMTYPE:
      return 72;  // unknown media type
    case EIO:
    case EREMOTEIO:
    case EUCLEAN:
    case ESTALE:
    case ENOTCONN:
    case ETIMEDOUT:
      return 57;  // general failure
    default:
      return 0;
  }
}

}  // namespace vestralo
