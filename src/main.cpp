#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix_platform.h"
#include "run/command_text.h"
#include "run/host_options.h"
#include "run/run_driver.h"
#include "run/undo_run.h"
#include "run/user_message.h"

int main(int argc, char** argv) {
  vestralo::PrepareProcess();
  vestralo::PosixPlatform platform;
  std::vector<std::string_view> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  vestralo::HostOptions options = vestralo::ReadHostOptions(words);
  if (!options.error.empty()) {
    platform.WriteStderr(vestralo::UserMessage({}, options.error));
    return 2;
  }
  if (options.help) {
    platform.WriteStdout(vestralo::HostUsage());
    return 0;
  }
  if (options.version) {
    platform.WriteStdout(vestralo::VersionLine());
    return 0;
  }
  // The run works in the directory as if started there: every relative name of it (the
  // pattern, the journal, the journal to undo) is taken from there.
  for (const std::string& directory : options.directories) {
    if (directory.empty()) continue;
    if (int error = platform.EnterDirectory(directory); error != 0) {
      platform.WriteStderr(vestralo::UserMessage(
          directory,
          "cannot enter the directory: " + platform.ErrorWords(error) + " (see vestralo --help)"));
      return 2;
    }
  }
  if (!options.undo.empty()) {
    return vestralo::RunUndo(platform, options.undo, options.run.dry_run);
  }
  // A file name on the command line would be ignored and the whole directory checked.
  std::optional<std::string> stray = vestralo::StrayWord(options.tail);
  if (stray && !vestralo::AsksForHelp(vestralo::CommandText(options.tail))) {
    platform.WriteStderr(vestralo::UserMessage(
        {}, "'" + *stray +
                "' is not a switch: name files with /F=PATTERN and quote the pattern for the "
                "shell (see vestralo --help)"));
    return 2;
  }
  return vestralo::RunProgram(platform, options.tail, options.run);
}
