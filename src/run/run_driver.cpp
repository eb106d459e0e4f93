#include "run/run_driver.h"

#include <array>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "fax/adoption.h"
#include "fax/adoption_gate.h"
#include "fax/age_filter.h"
#include "fax/classifier.h"
#include "run/command_text.h"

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

void Print(RunContext& run, std::string_view text, Ending ending) {
  run.control.StepCheck();
  run.console.PrintText(text, ending);
}

void CheckFile(RunContext& run, const FileName& file) {
  RunControl& control = run.control;
  control.StepCheck();
  Print(run, " Checking ", Ending::SameLine);
  Print(run, file.name, Ending::LineEnd);
  control.StepCheck();
  std::vector<std::uint8_t> sample;
  Verdict verdict = Classify(run, file, run.options.verify ? &sample : nullptr);
  control.StepCheck();
  if (verdict != Verdict::Coded2D) return;
  if (run.options.verify && !ConfirmCoding(run, sample)) return;
  Adopt(run, file);
}

void Steps(RunContext& run, std::string_view tail) {
  RunControl& control = run.control;
  control.StepCheck();
  control.OnError();
  control.StepCheck();
  std::string date_buffer = "DD/MM/YY HH:MM:SS ";
  Print(run, "", Ending::LineEnd);
  Print(run, kBanner, Ending::LineEnd);
  Print(run, "", Ending::LineEnd);
  control.StepCheck();
  std::string command = CommandText(tail);

  control.StepCheck();
  if (command.find("/?") != std::string::npos || command.find("/H") != std::string::npos) {
    for (std::string_view line : kHelp) Print(run, line, Ending::LineEnd);
    control.StepCheck();
    control.EndRun();
  }
  control.StepCheck();
  std::string pattern = SwitchValue(command, "/F=").value_or("*.fax");
  control.StepCheck();
  AgeFilter age_filter;
  if (std::optional<std::string> days = SwitchValue(command, "/D=")) {
    control.StepCheck();
    age_filter.SetAgeLimit(*days);
    Print(run, " Checking all ", Ending::SameLine);
    Print(run, pattern, Ending::SameLine);
    Print(run, " since ", Ending::SameLine);
    Print(run, *days, Ending::SameLine);
    Print(run, " days", Ending::LineEnd);
  } else {
    Print(run, " Checking ", Ending::SameLine);
    Print(run, pattern, Ending::LineEnd);
  }
  control.StepCheck();
  FileName file = run.search.FirstName(pattern);

  for (;;) {
    control.StepCheck();
    if (file.name.empty()) {
      Print(run, "", Ending::LineEnd);
      Print(run, "have fun", Ending::LineEnd);
      control.StepCheck();
      control.EndRun();
    }
    if (run.journal == nullptr || !run.journal->Holds(run.resolver, file)) {
      Print(run, "", Ending::LineEnd);
      control.StepCheck();
      if (age_filter.AgeTest(run, file, date_buffer)) CheckFile(run, file);
    }
    control.StepCheck();
    file = run.search.NextName();
  }
}

// Every error ends here: "Error #", the number and " occured" on the current line, and the
// number as exit code. An error raised while this runs takes the fatal path.
void ErrorReport(RunContext& run, const RunError& error) {
  run.control.EnterErrorReport(error);
  try {
    run.control.StepCheck();
    auto number = static_cast<float>(run.control.ErrorNumber());
    Print(run, "Error #", Ending::SameLine);
    run.control.StepCheck();
    run.console.PrintNumber(number);
    Print(run, " occured", Ending::LineEnd);
    run.control.StepCheck();
    run.control.EndRun(static_cast<int>(number));
  } catch (const RunError& again) {
    run.control.EnterErrorReport(again);
  } catch (const std::bad_alloc&) {
    run.control.EnterErrorReport({14, nullptr});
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
    platform.WriteStderr("vestralo: " + problem + "; no file was touched\n");
    return kJournalUnusable;
  }
  RunContext run(platform, options);
  run.journal = journal ? &*journal : nullptr;
  try {
    try {
      Steps(run, command_tail);
    } catch (const RunError& error) {
      ErrorReport(run, error);
    } catch (const std::bad_alloc&) {
      ErrorReport(run, {14, nullptr});
    }
  } catch (const RunEnded&) {
  }
  return run.control.Finish();
}

}  // namespace vestralo
