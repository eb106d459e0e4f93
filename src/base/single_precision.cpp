#include "base/single_precision.h"

#include <cmath>

#include "base/run_error.h"

namespace vestralo {

namespace {

// Halfway between the largest float and 2^128: from here on a value rounds to infinity.
constexpr double kOverflowFrom = 0x1.ffffffp127;

}  // namespace

float ToSingle(double value) {
  if (std::isnan(value) || std::fabs(value) >= kOverflowFrom) RaiseError(ErrorNumber::Overflow);
  return static_cast<float>(value);
}

}  // namespace vestralo
