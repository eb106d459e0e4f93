#include <string_view>
#include <vector>

#include "platform/posix_platform.h"
#include "run/console.h"
#include "run/host_options.h"
#include "run/run_driver.h"

int main(int argc, char** argv) {
  vestralo::PrepareProcess();
  vestralo::PosixPlatform platform;
  std::vector<std::string_view> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  vestralo::HostOptions options = vestralo::ReadHostOptions(words);
  if (!options.unknown.empty()) {
    platform.WriteStderr("vestralo: unknown option '" + options.unknown +
                         "' (see vestralo --help)\n");
    return 2;
  }
  if (options.help) return vestralo::RunProgram(platform, "/H", options.run);
  if (options.version) {
    vestralo::Console console(platform);
    console.PrintText(vestralo::kBanner, vestralo::Ending::LineEnd);
    return 0;
  }
  return vestralo::RunProgram(platform, options.tail, options.run);
}
