#include <string_view>
#include <vector>

#include "platform/posix_platform.h"
#include "run/console.h"
#include "run/host_options.h"
#include "run/run_driver.h"
#include "run/undo_run.h"

int main(int argc, char** argv) {
  vestralo::PosixPlatform platform;
  std::vector<std::string_view> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  vestralo::HostOptions options = vestralo::ReadHostOptions(words);
  if (!options.unknown.empty()) {
    platform.WriteStderr("vestralo: unknown option '" + options.unknown +
                         "' (see vestralo --help)\n");
    return 2;
  }
  if (!options.missing.empty()) {
    platform.WriteStderr("vestralo: option '" + options.missing +
                         "' needs a file name (see vestralo --help)\n");
    return 2;
  }
  if (options.help) return vestralo::RunProgram(platform, "/H", {});
  if (options.version) {
    vestralo::Console console(platform);
    console.PrintText(vestralo::kBanner, vestralo::Ending::LineEnd);
    return 0;
  }
  if (!options.undo.empty()) {
    if (!options.run.journal.empty() || !options.tail.empty()) {
      platform.WriteStderr("vestralo: --undo takes neither --journal nor a command text\n");
      return 2;
    }
    return vestralo::RunUndo(platform, options.undo, options.run.dry_run);
  }
  return vestralo::RunProgram(platform, options.tail, options.run);
}
