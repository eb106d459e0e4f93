// What the program does with its command line once the entry point has read the host options
// from the host's own form of the arguments.
#pragma once

#include "platform/platform.h"
#include "run/host_options.h"

namespace vestralo {

/// Acts on the options: an error, the usage text, the version line, an undo or a run. Returns
/// the exit code.
int ProgramMain(Platform& platform, const HostOptions& options);

}  // namespace vestralo
