// The host option --verify: a file is adopted only when its image data confirms the verdict.
#pragma once

#include <cstdint>
#include <vector>

#include "fax/report.h"
#include "fax/t4/coding_check.h"

namespace vestralo {

/// Made once for the run: the sample and the check keep their storage from file to file, so
/// that confirming a file allocates nothing once the files before it needed as much.
class VerifyGate {
 public:
  VerifyGate();

  /// The buffer for the sampled bytes of the file, for the classifier to fill.
  std::vector<std::uint8_t>& sample() { return sample_; }
  /// Whether the sampled bytes of a file found 2-D coded confirm it as such. When they do not,
  /// prints why, in place of the adoption's lines.
  bool Confirm(Report& report);

 private:
  std::vector<std::uint8_t> sample_;
  CodingChecker checker_;
};

}  // namespace vestralo
