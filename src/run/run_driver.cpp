#include "run/run_driver.h"

#include <array>
#include <new>
#include <optional>
#include <string>

#include "fax/adoption.h"
#include "fax/age_filter.h"
#include "fax/classifier.h"
#include "fax/journal.h"
#include "fax/verify_gate.h"
#include "run/command_text.h"
#include "run/run_context.h"
#include "run/search_diagnosis.h"
#include "run/user_message.h"

namespace vestralo {

namespace {

constexpr std::array<std::string_view, 6> kHelp = {
    " optional switches : /D=#days        (#days 1 - 65335)",
    "                     /F=FILENAME.EXT (all asterixes allowed)",
    " example",
    " VESTRALO.EXE /F=12345678.FAX /D=1",
    "",
    "have fun",
};

// The error that a failed allocation raises.
const RunError kOutOfStringSpace = {static_cast<int>(ErrorNumber::OutOfStringSpace), nullptr};

// Why the days text raised the error: a number too large, or a type mark it does not fit.
std::string WhyTheDaysAreNoNumber(int error) {
  return error == static_cast<int>(ErrorNumber::Overflow)
             ? " is too large a number"
             : " ends with a type mark (%, & or @) that its number does not fit";
}

// `gate` is the run's one check of what --verify looks at, kept from file to file.
void CheckFile(RunContext& run, const FoundFile& file, const RunOptions& options, Journal* journal,
               VerifyGate& gate) {
  run.Print(" Checking ", Ending::SameLine);
  run.Print(file.name, Ending::LineEnd);
  Verdict verdict = Classify(run, file, options.verify ? &gate.sample() : nullptr);
  if (verdict != Verdict::Coded2D) return;
  if (options.verify && !gate.Confirm(run)) return;
  Adopt(run, file, options.dry_run, journal);
}

void Steps(RunContext& run, std::string_view tail, const RunOptions& options, Journal* journal) {
  RunControl& control = run.control();
  control.OnError();
  std::string date_buffer = "DD/MM/YY HH:MM:SS ";
  run.Print("", Ending::LineEnd);
  run.Print(kBanner, Ending::LineEnd);
  run.Print("", Ending::LineEnd);
  std::string command = CommandText(tail);

  if (AsksForHelp(command)) {
    for (std::string_view line : kHelp) run.Print(line, Ending::LineEnd);
    control.EndSteps(0);
    return;
  }
  std::string pattern = SwitchValue(command, "/F=").value_or("*.fax");
  AgeFilter age_filter;
  if (std::optional<std::string> days = SwitchValue(command, "/D=")) {
    std::string shown_days =
        "/D=" + ShownText(*days, TextOrigin::Typed, run.FilesOrBreak().platform.HighScreenGlyphs());
    bool is_number = false;
    try {
      is_number = age_filter.SetAgeLimit(*days);
    } catch (const RunError& error) {
      control.ExplainFailure(shown_days + WhyTheDaysAreNoNumber(error.number) +
                             "; /D= takes a number of days, such as /D=30");
      throw;
    }
    run.Print(" Checking all ", Ending::SameLine);
    run.Print(pattern, Ending::SameLine);
    run.Print(" since ", Ending::SameLine);
    run.Print(*days, Ending::SameLine);
    run.Print(" days", Ending::LineEnd);
    // The report reads such a text as 0 days, which is no limit: the user learns why every file
    // is checked.
    if (!is_number) {
      control.Tell({}, "no digit could be read from the days text of " + shown_days +
                           ", so no age limit applies: every file is checked");
    }
  } else {
    run.Print(" Checking ", Ending::SameLine);
    run.Print(pattern, Ending::LineEnd);
  }
  FileServices& files = run.FilesOrBreak();
  FoundFile file;
  try {
    file = files.search.FirstName(pattern);
  } catch (const RunError& error) {
    if (error.number == static_cast<int>(ErrorNumber::BadFileName) && error.path.empty()) {
      control.ExplainFailure(WhyThePatternIsBad(files, pattern));
    }
    throw;
  }
  // A search that finds nothing, even in a directory that it cannot list, ends the run normally;
  // the user still learns why nothing was checked.
  if (file.name.empty()) SayWhyNoFileWasFound(control, files, pattern);
  files.read_ahead.Start(files.search.listing());

  VerifyGate gate;
  for (std::size_t turn = 0; !file.name.empty(); ++turn) {
    files.read_ahead.Turn(turn);
    bool is_journal = false;
    if (journal != nullptr) {
      run.EndOnBreak();  // the journal's check is a file call, and a break comes before it
      is_journal = journal->Holds(file);
    }
    if (!is_journal) {
      run.Print("", Ending::LineEnd);
      if (age_filter.AgeTest(run, file, date_buffer)) CheckFile(run, file, options, journal, gate);
    }
    // Once a read has had to wait for the device, the files ahead are asked for early.
    if (files.channels.TakeWait()) {
      files.read_ahead.NoteWait();
      files.channels.StopAskingForWaits();
    }
    file = run.FilesOrBreak().search.NextName();
  }
  run.Print("", Ending::LineEnd);
  run.Print("have fun", Ending::LineEnd);
  control.EndSteps(0);
}

// Every error ends here: "Error #", the number and " occured" on the current line, and the
// number as exit code. An error raised while this runs takes the fatal path.
void ErrorReport(RunContext& run, const RunError& error) {
  RunControl& control = run.control();
  control.EnterErrorReport(error);
  try {
    auto number = static_cast<float>(control.ErrorNumber());
    run.Print("Error #", Ending::SameLine);
    run.PrintNumber(number);
    run.Print(" occured", Ending::LineEnd);
    control.EndSteps(static_cast<int>(number));
  } catch (const RunError& again) {
    control.EnterErrorReport(again);
  } catch (const std::bad_alloc&) {
    control.EnterErrorReport(kOutOfStringSpace);
  }
}

}  // namespace

int RunProgram(Platform& platform, std::string_view command_tail, const RunOptions& options) {
  // The journal is opened before the report starts, so that a run that could not be undone
  // never begins. A dry run writes none.
  std::string problem;
  std::optional<Journal> journal = options.journal.empty() || options.dry_run
                                       ? std::nullopt
                                       : Journal::Open(platform, options.journal, problem);
  if (!problem.empty()) {
    platform.WriteStderr(UserMessage(options.journal, problem + "; no file was touched"));
    return kJournalUnusable;
  }
  RunContext run(platform);
  try {
    try {
      Steps(run, command_tail, options, journal ? &*journal : nullptr);
    } catch (const RunError& error) {
      ErrorReport(run, error);
    } catch (const std::bad_alloc&) {
      ErrorReport(run, kOutOfStringSpace);
    }
  } catch (const RunEnded&) {
  }
  int exit_code = run.control().Finish();
  if (journal) {
    if (int error = journal->Flush()) {
      platform.WriteStderr(UserMessage(
          options.journal, "the time of the last adopted file may not be on the disk (" +
                               platform.ErrorWords(error) +
                               "); after a crash an undo would leave that time"));
    }
  }
  return exit_code;
}

}  // namespace vestralo
