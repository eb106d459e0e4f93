/*
 * Throws a RunError whose place is the return address of the raising call.
 */
#include "run/run_error.h"

#include <utility>

namespace vestralo {

void RaiseError(int number, std::string path) {
  throw RunError{number, __builtin_extract_return_addr(__builtin_return_address(0)),
                 std::move(path)};
}

}  // namespace vestralo
