// The report's text as the tests expect it: its lines with their CR LF ends, and the blocks and
// lines that many tests share.
#pragma once

#include <cstddef>
#include <regex>
#include <string>
#include <vector>

namespace vestralo::test {

/// The report's lines joined with CR LF, as the program writes them to a file or pipe.
inline std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

/// The report's first lines: an empty line, the banner and an empty line.
inline std::string BannerLines() { return Lines({"", " VESTRALO v0.01\xE1", ""}); }

/// The whole report of a run that the command text asks for help: the banner and the help text.
inline std::string HelpReport() {
  return BannerLines() + Lines({
                             " optional switches : /D=#days        (#days 1 - 65335)",
                             "                     /F=FILENAME.EXT (all asterixes allowed)",
                             " example",
                             " VESTRALO.EXE /F=12345678.FAX /D=1",
                             "",
                             "have fun",
                         });
}

/// The report's last lines after a run that ends well.
inline std::string EndLines() { return Lines({"", "have fun"}); }

/// The line that ends a run with an error.
inline std::string ErrorLine(int code) {
  return Lines({"Error # " + std::to_string(code) + "  occured"});
}

/// A whole report: the banner, the summary line, the files' blocks and the end.
inline std::string Report(const std::string& summary, const std::string& blocks) {
  return BannerLines() + Lines({summary}) + blocks + EndLines();
}

/// A file's block: an empty line, its " Checking" line and the lines that follow.
inline std::string FileBlock(const std::string& name, std::vector<std::string> lines) {
  lines.insert(lines.begin(), {"", " Checking " + name});
  return Lines(lines);
}

/// A whole report of a run that an error ends: the banner, the summary line, the files' blocks
/// and the error line.
inline std::string ErrorReport(const std::string& summary, const std::string& blocks, int code) {
  return BannerLines() + Lines({summary}) + blocks + ErrorLine(code);
}

/// The block of a file that is already marked, which is left as it is.
inline std::string MarkedBlock(const std::string& name) {
  return FileBlock(name, {" 2-D coded Fax with 2-D-Header, skipped"});
}

/// The block of a short file that is adopted.
inline std::string AdoptedBlock(const std::string& name) {
  return FileBlock(name, {"", "2-D coded Fax, adopting"});
}

/// The block of a short file that a dry run would adopt.
inline std::string WouldAdoptBlock(const std::string& name) {
  return FileBlock(name, {"", "2-D coded Fax, would be adopted"});
}

/// An undo's last line: how many files it restored, found already undone and left alone.
inline std::string UndoSummary(std::size_t restored, std::size_t already, std::size_t left) {
  return Lines({std::to_string(restored) + " restored, " + std::to_string(already) +
                " already undone, " + std::to_string(left) + " left alone"});
}

/// Standard error's line of what befell the path.
inline std::string Said(const std::string& path, const std::string& words) {
  return "vestralo: " + path + ": " + words + "\n";
}

/// Standard error's line for a word that looks like no switch and no option.
inline std::string Refused(const std::string& word) {
  return "vestralo: '" + word +
         "' is not a switch: name files with /F=PATTERN and quote the pattern for the shell "
         "(see vestralo --help)\n";
}

/// Standard error's line for a DOS-style switch that the program does not have.
inline std::string UnknownSwitchLine(const std::string& word) {
  return "vestralo: unknown switch '" + word +
         "': the switches are /F=PATTERN, /D=DAYS and /H; options begin with '-', as -n for a "
         "dry run (see vestralo --help)\n";
}

/// Standard error's line for a days text with no digit, which sets no age limit.
inline std::string NoDigitLine(const std::string& shown) {
  return "vestralo: no digit could be read from the days text of " + shown +
         ", so no age limit applies: every file is checked\n";
}

/// The pattern of the totals line on standard error, with its line end as a terminal shows it
/// or as a pipe gets it; the time it took varies from run to run.
inline const std::regex& TotalsPattern() {
  static const std::regex pattern(
      "vestralo: [0-9]+ checked, [0-9]+ (adopted|would adopt), [0-9]+ already marked, [0-9]+ not "
      "2-D coded, [0-9]+ left alone by --verify, [0-9]+ skipped by age, [0-9]+ errors?, "
      "[0-9]+\\.[0-9][0-9] s\r?\n");
  return pattern;
}

/// The text without its totals line, which is given in `totals` when asked for (empty when
/// there is none).
inline std::string WithoutTotals(const std::string& text, std::string* totals = nullptr) {
  std::smatch match;
  if (!std::regex_search(text, match, TotalsPattern())) {
    if (totals != nullptr) totals->clear();
    return text;
  }
  if (totals != nullptr) *totals = match.str();
  return match.prefix().str() + match.suffix().str();
}

/// What a terminal's standard error shows without the progress line: each drawing begins with
/// a CR and the line's text, blanks after it rub out what is left of a longer one, and the
/// erasure is a CR, blanks and a CR.
inline std::string WithoutProgress(const std::string& text) {
  static const std::regex drawing(
      "\r(vestralo: [0-9]+ files?, [0-9]+ director(y|ies), [0-9]+ files/s *| +\r)");
  return std::regex_replace(text, drawing, "");
}

}  // namespace vestralo::test
