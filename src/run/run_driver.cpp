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
#include "run/exit_status.h"
#include "run/run_account.h"
#include "run/run_control.h"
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

// The summary line of the files of a directory: the pattern, with the directory's path below
// the start (host names, each followed by "\\") put before its last component.
void PrintSummary(RunControl& run, std::string_view pattern, std::string_view relative,
                  const std::optional<std::string>& days) {
  std::size_t last = pattern.find_last_of("\\/");
  last = last != std::string_view::npos             ? last + 1
         : pattern.size() >= 2 && pattern[1] == ':' ? 2
                                                    : 0;
  std::string item = std::string(pattern.substr(0, last)) + std::string(relative) +
                     std::string(pattern.substr(last));
  if (days) {
    run.Print(" Checking all ", Ending::SameLine);
    run.Print(item, Ending::SameLine);
    run.Print(" since ", Ending::SameLine);
    run.Print(*days, Ending::SameLine);
    run.Print(" days", Ending::LineEnd);
  } else {
    run.Print(" Checking ", Ending::SameLine);
    run.Print(item, Ending::LineEnd);
  }
}

// "Error #", the number and " occured" on the current line.
void PrintErrorLine(RunControl& run, int number) {
  run.Print("Error #", Ending::SameLine);
  run.PrintNumber(static_cast<float>(number));
  run.Print(" occured", Ending::LineEnd);
}

// Whether the run goes on past the error that the work on a file or a directory raised: with
// --keep-going, unless the journal cannot be written (no later file could be undone) or the
// handles have run out (nothing later could be opened).
bool GoesOnPast(const RunError& error, const RunOptions& options, const Journal* journal) {
  return options.keep_going && error.number != static_cast<int>(ErrorNumber::TooManyFiles) &&
         (journal == nullptr || !journal->broken());
}

// What the run keeps from file to file: `gate` is its one check of what --verify looks at.
struct FileSteps {
  FileSteps(const RunOptions& run_options, Journal* run_journal)
      : options(run_options), journal(run_journal) {}

  const RunOptions& options;
  Journal* journal;
  AgeFilter age_filter;
  std::string date_buffer = "DD/MM/YY HH:MM:SS ";
  VerifyGate gate;
  FileOutcome outcome;
};

// The steps that the run takes for one file, from its block's empty line on; what became of
// it goes into the steps' outcome.
void WorkOnFile(RunControl& run, const FoundFile& file, FileSteps& steps) {
  const RunOptions& options = steps.options;
  FileOutcome& outcome = steps.outcome;
  run.Print("", Ending::LineEnd);
  if (!steps.age_filter.AgeTest(run, file, steps.date_buffer)) {
    outcome.action = FileOutcome::Action::SkippedByAge;
    return;
  }
  run.Print(" Checking ", Ending::SameLine);
  run.Print(file.name, Ending::LineEnd);
  outcome.classification = Classify(run, file, options.verify ? &steps.gate.sample() : nullptr);
  if (outcome.classification->verdict != Verdict::Coded2D) return;
  if (options.verify) {
    bool confirmed = steps.gate.Confirm(run);
    outcome.verify = steps.gate.last_check();
    if (!confirmed) return;
  }
  Adopt(run, file, options.dry_run, steps.journal);
  outcome.action = options.dry_run ? FileOutcome::Action::WouldAdopt : FileOutcome::Action::Adopted;
}

// Works through the files that the search found in its directory, from the first.
void WorkThrough(RunControl& run, FoundFile file, FileSteps& steps) {
  FileServices& files = run.FilesOrBreak();
  for (std::size_t turn = 0; !file.name.empty(); ++turn) {
    files.read_ahead.Turn(turn);
    bool is_journal = false;
    if (steps.journal != nullptr) {
      run.EndOnBreak();  // the journal's check is a file call, and a break comes before it
      is_journal = steps.journal->Holds(file);
    }
    if (!is_journal) {
      steps.outcome = {};
      try {
        WorkOnFile(run, file, steps);
      } catch (const RunError& error) {
        steps.outcome.error = error.number;
        run.account().Note(file, steps.outcome);
        if (!GoesOnPast(error, steps.options, steps.journal)) throw;
        files.channels.CloseAllChannels();
        run.KeepGoingPast(error);
        PrintErrorLine(run, error.number);
      }
      if (steps.outcome.error == 0) run.account().Note(file, steps.outcome);
    }
    // Once a read has had to wait for the device, the files ahead are asked for early.
    if (files.channels.TakeWait()) {
      files.read_ahead.NoteWait();
      files.channels.StopAskingForWaits();
    }
    file = run.FilesOrBreak().search.NextName();
  }
}

// The directories below the start, after the start's own files: each that holds a match gets an
// empty line, its summary line and its files' blocks, as a run started there prints them.
void WalkBelow(RunControl& run, std::string_view pattern, const std::optional<std::string>& days,
               FileSteps& steps) {
  std::vector<int> closing;
  for (;;) {
    FileServices& files = run.FilesOrBreak();
    // Nothing is being advised through a handle that the walk is about to close.
    files.search.HandlesClosedNext(closing);
    files.read_ahead.Release(closing);
    try {
      if (!files.search.EnterNextDirectory()) return;
    } catch (const RunError& error) {
      if (!GoesOnPast(error, steps.options, steps.journal)) throw;
      run.KeepGoingPast(error);
      run.Print("", Ending::LineEnd);
      PrintSummary(run, pattern, files.search.listing().relative, days);
      PrintErrorLine(run, error.number);
      continue;
    }
    run.account().NoteDirectory();
    // Every directory entered, with a match or not, moves the advice on.
    files.read_ahead.Start(files.search.listing());
    const DirectorySearch::Unlisted& unlisted = files.search.unlisted();
    if (unlisted.error != 0) {
      run.output().Tell(unlisted.host_path,
                        "cannot be listed: " + files.platform.ErrorWords(unlisted.error) +
                            "; no file there was checked");
    }
    const FoundFile& file = files.search.NextName();
    if (file.name.empty()) continue;
    run.Print("", Ending::LineEnd);
    PrintSummary(run, pattern, files.search.listing().relative, days);
    WorkThrough(run, file, steps);
  }
}

void Steps(RunControl& run, std::string_view tail, const RunOptions& options, Journal* journal) {
  run.OnError();
  run.Print("", Ending::LineEnd);
  run.Print(kBanner, Ending::LineEnd);
  run.Print("", Ending::LineEnd);
  std::string command = CommandText(tail);

  if (AsksForHelp(command)) {
    for (std::string_view line : kHelp) run.Print(line, Ending::LineEnd);
    run.EndSteps(0);
    return;
  }
  std::string pattern = SwitchValue(command, "/F=").value_or("*.fax");
  FileSteps steps(options, journal);
  std::optional<std::string> days = SwitchValue(command, "/D=");
  bool is_number = true;
  std::string shown_days;
  if (days) {
    shown_days =
        "/D=" + ShownText(*days, TextOrigin::Typed, run.FilesOrBreak().platform.HighScreenGlyphs());
    try {
      is_number = steps.age_filter.SetAgeLimit(*days);
    } catch (const RunError& error) {
      run.ExplainFailure(shown_days + WhyTheDaysAreNoNumber(error.number) +
                         "; /D= takes a number of days, such as /D=30");
      throw;
    }
  }
  PrintSummary(run, pattern, "", days);
  // The report reads such a text as 0 days, which is no limit: the user learns why every file
  // is checked.
  if (!is_number) {
    run.output().Tell({}, "no digit could be read from the days text of " + shown_days +
                              ", so no age limit applies: every file is checked");
  }
  FileServices& files = run.FilesOrBreak();
  FoundFile file;
  try {
    file = files.search.FirstName(pattern, options.recursive);
  } catch (const RunError& error) {
    if (error.number == static_cast<int>(ErrorNumber::BadFileName) && error.path.empty()) {
      run.ExplainFailure(WhyThePatternIsBad(files, pattern));
    }
    throw;
  }
  // A search that finds nothing, even in a directory that it cannot list, ends the run normally;
  // the user still learns why nothing was checked. A walk says so once it has been everywhere.
  bool walks = options.recursive && files.search.unlisted().error == 0;
  if (file.name.empty() && !walks) SayWhyNoFileWasFound(run.output(), files, pattern);
  std::string start = files.search.listing().host_directory;
  files.read_ahead.Start(files.search.listing());
  WorkThrough(run, file, steps);
  if (walks) {
    WalkBelow(run, pattern, days, steps);
    if (run.account().found() == 0) {
      run.output().Tell(
          start, "no file matches " +
                     ShownText(pattern, TextOrigin::Typed, files.platform.HighScreenGlyphs()) +
                     " here or in a directory below");
    }
  }
  run.Print("", Ending::LineEnd);
  run.Print("have fun", Ending::LineEnd);
  run.EndSteps(0);
}

// Every error ends here: "Error #", the number and " occured" on the current line, and the
// number as exit code. An error raised while this runs takes the fatal path.
void ErrorReport(RunControl& run, const RunError& error) {
  run.EnterErrorReport(error);
  try {
    int number = run.ErrorNumber();
    PrintErrorLine(run, number);
    run.EndSteps(number);
  } catch (const RunError& again) {
    run.EnterErrorReport(again);
  } catch (const std::bad_alloc&) {
    run.EnterErrorReport(kOutOfStringSpace);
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
    return kExitJournalUnusable;
  }
  RunControl run(platform, options);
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
  int exit_code = run.Finish();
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
