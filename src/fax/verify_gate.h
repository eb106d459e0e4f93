// The host option --verify: a file is adopted only when its image data confirms the verdict.
#pragma once

#include <cstdint>
#include <span>

#include "fax/report.h"

namespace vestralo {

/// Whether the sampled bytes of a file found 2-D coded confirm it as such. When they do not,
/// prints why, in place of the adoption's lines.
bool ConfirmCoding(Report& report, std::span<const std::uint8_t> sample);

}  // namespace vestralo
