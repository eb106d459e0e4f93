/*
 * Keeps the counts of a run and shows them in up to three forms: JSON objects for the files and
 * the totals, a progress line on standard error, and a closing totals line there. The constructor
 * settles which forms apply and starts the clock behind the rate and the seconds. Note takes a
 * finished file through counting, its object and the progress line in that order. WriteTotals
 * reads the counters as they stand, so it has to come after the last Note.
 */
#include "run/run_account.h"

#include <cstdio>

#include "base/run_error.h"
#include "fax/verify_gate.h"
#include "run/json_record.h"
#include "run/user_message.h"

namespace vestralo {

namespace {

// The progress line is redrawn at most this often.
constexpr std::int64_t kRedrawMillis = 100;

// There is no default label, so a compiler that warns about unhandled enumerators points here when
// a verdict is added; until it gets a case, it would be reported as "not-2d-coded".
std::string_view VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::Marked:
      return "marked";
    case Verdict::Coded2D:
      return "2d-coded";
    case Verdict::NotCoded2D:
      break;
  }
  return "not-2d-coded";
}

std::string_view ActionName(FileOutcome::Action action) {
  switch (action) {
    case FileOutcome::Action::Adopted:
      return "adopted";
    case FileOutcome::Action::WouldAdopt:
      return "would-adopt";
    case FileOutcome::Action::SkippedByAge:
      return "skipped-by-age";
    case FileOutcome::Action::None:
      break;
  }
  return "none";
}

// "1 error", "2 errors".
std::string Count(std::uint64_t count, std::string_view one, std::string_view more) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : more);
}

}  // namespace

RunAccount::RunAccount(Platform& platform, Console& console, const RunOptions& options)
    : platform_(platform),
      console_(console),
      json_(options.json),
      dry_run_(options.dry_run),
      totals_line_(options.summary || platform.StderrIsTerminal()),
      // Where what stands in place of the report goes to the same terminal, a line drawn
      // among it would break its lines: JSON Lines too are read line by line.
      progress_(platform.StderrIsTerminal() && !platform.StderrIsStdout()),
      started_(platform.MonotonicMillis()) {}

// Found is always the sum of checked and skipped by age, but the other counters overlap: a file
// that met an error still counts as checked, and one refused by the verify check counts as both
// checked and left alone.
void RunAccount::Note(const FoundFile& file, const FileOutcome& outcome) {
  ++found_;
  if (outcome.action == FileOutcome::Action::SkippedByAge) {
    ++skipped_by_age_;
  } else {
    ++checked_;
  }
  if (outcome.action == FileOutcome::Action::Adopted ||
      outcome.action == FileOutcome::Action::WouldAdopt) {
    ++adopted_;
  }
  if (outcome.classification) {
    if (outcome.classification->verdict == Verdict::Marked) ++marked_;
    if (outcome.classification->verdict == Verdict::NotCoded2D) ++not_coded_;
  }
  if (outcome.verify && *outcome.verify != CodingCheck::Confirmed) ++left_by_verify_;
  if (outcome.error != 0) ++errors_;

  if (json_) {
    JsonRecord object;
    object["type"] = "file";
    PutHostText(object, "path", file.host_path.empty() ? file.host_name : file.host_path);
    PutHostText(object, "name", file.name);
    // Keys that do not apply are left out, not written as null, so a reader of the records must
    // expect a file object with no size or verdict.
    if (const std::optional<Classification>& sampled = outcome.classification) {
      object["size"] = sampled->size;
      // The mark is found before any sample is taken.
      if (sampled->verdict != Verdict::Marked) {
        object["zeros"] = sampled->zeros;
        object["samples"] = sampled->samples;
        object["percentage"] = sampled->percentage;
      }
      object["verdict"] = VerdictName(sampled->verdict);
    }
    object["action"] = ActionName(outcome.action);
    if (outcome.verify) {
      bool confirmed = *outcome.verify == CodingCheck::Confirmed;
      object["verify"] = confirmed ? "confirmed" : "refused";
      if (!confirmed) object["verify_reason"] = VerifyGate::Reason(*outcome.verify);
    }
    if (outcome.error != 0) {
      object["error"] = outcome.error;
      object["error_words"] = ErrorMessage(outcome.error);
    }
    WriteRecord(console_, object);
  }
  if (progress_) {
    std::int64_t now = platform_.MonotonicMillis();
    // A length of 0 means that no line stands, so the first file, or the first after an erasure,
    // draws at once without waiting for the interval.
    if (drawn_length_ == 0 || now - drawn_at_ >= kRedrawMillis) DrawProgress(now);
  }
}

void RunAccount::DrawProgress(std::int64_t now) {
  // At least 1 ms, so the division below cannot be by zero. The rate is the average since the
  // start, rounded down: 50 files in 200 ms give 50 * 1000 / 200 = 250 files/s.
  std::int64_t elapsed = std::max<std::int64_t>(now - started_, 1);
  std::string line = "vestralo: " + Count(found_, "file", "files") + ", " +
                     Count(directories_, "directory", "directories") + ", " +
                     std::to_string(static_cast<std::uint64_t>(found_) * 1000 /
                                    static_cast<std::uint64_t>(elapsed)) +
                     " files/s";
  std::string drawn = "\r";
  drawn += line;
  // What is left of a longer line before goes with blanks.
  if (line.size() < drawn_length_) drawn.append(drawn_length_ - line.size(), ' ');
  platform_.WriteStderr(drawn);
  // The widest length is kept, because the padding reaches that far: after a line of 40
  // characters, one of 37 gets 3 blanks and the length stays 40, so an erasure still covers the
  // whole row.
  drawn_length_ = std::max(drawn_length_, line.size());
  drawn_at_ = now;
}

void RunAccount::EraseProgress() {
  if (drawn_length_ == 0) return;
  // A return, blanks over the full drawn width, and a second return that leaves the cursor at the
  // start of the row; a width of 40 makes 42 bytes.
  std::string erasure(drawn_length_ + 2, ' ');
  erasure.front() = '\r';
  erasure.back() = '\r';
  platform_.WriteStderr(erasure);
  drawn_length_ = 0;
}

void RunAccount::WriteTotals() {
  if (totals_written_ || found_ == 0) return;
  totals_written_ = true;
  EraseProgress();
  double seconds = static_cast<double>(platform_.MonotonicMillis() - started_) / 1000;
  if (json_) {
    JsonRecord object;
    object["type"] = "totals";
    object["found"] = found_;
    object["directories"] = directories_;
    object["checked"] = checked_;
    // The counter holds real and would-be adoptions alike, so the key is what tells a reader that
    // a dry run changed no file.
    object[dry_run_ ? "would_adopt" : "adopted"] = adopted_;
    object["marked"] = marked_;
    object["not_2d_coded"] = not_coded_;
    object["left_by_verify"] = left_by_verify_;
    object["skipped_by_age"] = skipped_by_age_;
    object["errors"] = errors_;
    object["seconds"] = seconds;
    WriteRecord(console_, object);
  }
  if (!totals_line_) return;
  char time[32];
  std::snprintf(time, sizeof time, "%.2f s", seconds);
  // The console may still hold output back; handing it on first keeps the totals line after the
  // report or the records when both go to one terminal.
  console_.Flush();
  platform_.WriteStderr(
      UserMessage({}, std::to_string(checked_) + " checked, " + std::to_string(adopted_) +
                          (dry_run_ ? " would adopt, " : " adopted, ") + std::to_string(marked_) +
                          " already marked, " + std::to_string(not_coded_) + " not 2-D coded, " +
                          std::to_string(left_by_verify_) + " left alone by --verify, " +
                          std::to_string(skipped_by_age_) + " skipped by age, " +
                          Count(errors_, "error", "errors") + ", " + time));
}

}  // namespace vestralo
