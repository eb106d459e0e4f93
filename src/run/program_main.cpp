#include "run/program_main.h"

#include <optional>
#include <string>

#include "run/command_text.h"
#include "run/exit_status.h"
#include "run/run_driver.h"
#include "run/undo_run.h"
#include "run/user_message.h"

namespace vestralo {

int ProgramMain(Platform& platform, const HostOptions& options) {
  if (!options.error.empty()) {
    platform.WriteStderr(UserMessage({}, options.error));
    return kExitUsage;
  }
  if (options.help) {
    platform.WriteStdout(HostUsage());
    return kExitNormal;
  }
  if (options.version) {
    platform.WriteStdout(VersionLine());
    return kExitNormal;
  }
  // The run works in the directory as if started there: every relative name of it (the
  // pattern, the journal, the journal to undo) is taken from there.
  for (const std::string& directory : options.directories) {
    if (directory.empty()) continue;
    if (int error = platform.EnterDirectory(directory); error != 0) {
      platform.WriteStderr(UserMessage(
          directory,
          "cannot enter the directory: " + platform.ErrorWords(error) + " (see vestralo --help)"));
      return kExitUsage;
    }
  }
  if (!options.undo.empty()) {
    return RunUndo(platform, options.undo, options.run);
  }
  // A file name or a guessed switch on the command line would be ignored and the whole
  // directory checked, where a dry run or one file was meant.
  std::optional<RefusedWord> refused = FirstRefusedWord(options.tail);
  if (refused && !AsksForHelp(CommandText(options.tail))) {
    std::string word(1, '\'');
    word += ShownText(refused->word, TextOrigin::Typed, platform.HighScreenGlyphs());
    word += '\'';
    platform.WriteStderr(UserMessage(
        {}, refused->is_switch
                ? "unknown switch " + word +
                      ": the switches are /F=PATTERN, /D=DAYS and /H; options begin with '-', "
                      "as -n for a dry run (see vestralo --help)"
                : word + " is not a switch: name files with /F=PATTERN and quote the pattern for "
                         "the shell (see vestralo --help)"));
    return kExitUsage;
  }
  return RunProgram(platform, options.tail, options.run);
}

}  // namespace vestralo
