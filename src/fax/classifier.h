// Whether a fax file carries the 2-D header mark, and whether its data is 2-D coded.
#pragma once

#include <cstdint>
#include <vector>

#include "fax/report.h"
#include "files/found_file.h"

namespace vestralo {

enum class Verdict { Marked, NotCoded2D, Coded2D };

/// What the verdict was made of: the file's size at the open, and the zero bytes among the
/// samples taken, with the rounded percentage that is compared (none are taken of a marked
/// file).
struct Classification {
  Verdict verdict = Verdict::NotCoded2D;
  std::int64_t size = 0;
  std::int32_t zeros = 0;
  std::int32_t samples = 0;
  int percentage = 0;
};

/// Samples the file's leading bytes with a progress dot after every 500th sample and prints
/// the verdict's lines (the adoption prints those of `Coded2D`). Byte 15 holding 2 is the mark;
/// otherwise fewer than half zero bytes among positions 1 to L + 1 (at most 25001; the read past
/// the end counts as a zero) mean 2-D coded. `sample`, when given, receives the file bytes that
/// were read. Leaves no channel open.
Classification Classify(Report& report, const FoundFile& file, std::vector<std::uint8_t>* sample);

}  // namespace vestralo
