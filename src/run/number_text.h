// The text form of a single-precision number in the report.
#pragma once

#include <string>

namespace vestralo {

/// A blank (or "-" for a negative value), then at most 7 significant digits, rounded on the
/// 8th: in plain form (no 0 before the point of a value below 1) while at most 7 digits stand
/// on either side of the point, else as d.ddddddE+xx.
std::string NumberText(float value);

}  // namespace vestralo
