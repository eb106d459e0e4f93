#include "support/libfiu_run.h"

#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace vestralo::test {

namespace {

// The sanitizer runtime loaded into this test, if any. The program is built the same way and
// needs it loaded ahead of libfiu's preload libraries, whose malloc it would otherwise call
// before they are ready.
std::string SanitizerRuntime() {
  std::string found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        std::string_view name = info->dlpi_name;
        if (name.find("/libasan.so") == std::string_view::npos) return 0;
        *static_cast<std::string*>(data) = name;
        return 1;
      },
      &found);
  return found;
}

}  // namespace

bool OnPath(const std::string& program) {
  const char* variable = std::getenv("PATH");
  std::string_view path = variable != nullptr ? variable : "";
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = std::min(path.find(':', start), path.size());
    std::string candidate = std::string(path.substr(start, end - start)) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

LibfiuRun::LibfiuRun() { suppressions_.Write("lsan", "leak:fiu_run_preload.so\n"); }

ProgramResult LibfiuRun::Run(const std::string& command, const std::string& directory,
                             const std::vector<std::string>& words) const {
  LaunchOptions setup;
  // fiu-run's preload library keeps a copy of its commands for the life of the process.
  setup.environment = {"LSAN_OPTIONS=suppressions=" + (suppressions_ / "lsan") +
                       ":print_suppressions=0"};
  setup.command_prefix = {"fiu-run", "-x", "-f", "", "-c", command};
  if (std::string runtime = SanitizerRuntime(); !runtime.empty()) {
    setup.command_prefix.insert(
        setup.command_prefix.end(),
        {"/bin/sh", "-c", "LD_PRELOAD=\"$0 $LD_PRELOAD\" exec \"$@\"", runtime});
  }
  return RunProgram(words, directory, setup);
}

}  // namespace vestralo::test
