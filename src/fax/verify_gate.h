// The host option --verify: a file is adopted only when its image data confirms the verdict.
#pragma once

#include <cstdint>
#include <string_view>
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
  /// What the last `Confirm` found.
  CodingCheck last_check() const { return last_check_; }
  /// The words that say why a file was not confirmed, as its report line ends.
  static std::string_view Reason(CodingCheck check);

 private:
  std::vector<std::uint8_t> sample_;
  CodingChecker checker_;
  CodingCheck last_check_ = CodingCheck::Confirmed;
};

}  // namespace vestralo
