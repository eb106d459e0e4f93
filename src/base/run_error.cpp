#include "base/run_error.h"

namespace vestralo {

void RaiseError(int number) {
  throw RunError{number, __builtin_extract_return_addr(__builtin_return_address(0))};
}

}  // namespace vestralo
