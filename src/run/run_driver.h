// The run: banner, switches, the loop over the matching files, and the error report.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "run/run_options.h"

namespace vestralo {

/// The banner line; its last byte is E1h, the code page 437 sharp s.
inline constexpr std::string_view kBanner = " VESTRALO v0.01\xE1";

/// Runs the program over the command tail (the words after the program's name, joined by
/// blanks) and returns the exit code. With a journal in the options, every adoption is
/// recorded in it first.
int RunProgram(Platform& platform, std::string_view command_tail, const RunOptions& options);

}  // namespace vestralo
