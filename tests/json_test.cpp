// --json: one object per file found and the totals, or per line that an undo obeyed or refused
// and its totals, read back with a JSON parser and held against the report of the same run or
// undo, and host names that are not UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "platform/host_path.h"
#include "support/archive_tree.h"
#include "support/fax_files.h"
#include "support/journal_files.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<json> Objects(const std::string& lines) {
  std::vector<json> objects;
  std::istringstream stream(lines);
  for (std::string line; std::getline(stream, line);) objects.push_back(json::parse(line));
  return objects;
}

// What the report says of each file it checked, in its order: the name and the outcome that its
// block's lines give, in the words of the JSON objects.
struct Checked {
  std::string name;
  std::string verdict;
  std::string action = "none";
  std::string verify;
  int error = 0;
};

std::vector<Checked> ReportedFiles(const std::string& report) {
  std::vector<Checked> files;
  std::istringstream stream(report);
  for (std::string line; std::getline(stream, line);) {
    if (line.ends_with('\r')) line.pop_back();
    // A summary line's pattern item holds a "*" (or, too long for the line, stands on the
    // next); a file's block begins with its bare name.
    if (line.starts_with(" Checking ") && line.size() > 10 &&
        line.find_first_of("*\\ ", 10) == std::string::npos) {
      files.push_back({line.substr(10), "2d-coded", "none", "", 0});
    } else if (files.empty()) {
      continue;
    } else if (line == " 2-D coded Fax with 2-D-Header, skipped") {
      files.back().verdict = "marked";
    } else if (line == " Not a 2-D coded Fax") {
      files.back().verdict = "not-2d-coded";
    } else if (line == "2-D coded Fax, adopting") {
      files.back().action = "adopted";
    } else if (line == "2-D coded Fax, would be adopted") {
      files.back().action = "would-adopt";
    } else if (line.starts_with("2-D coded Fax, not adopted: ")) {
      files.back().verify = line.substr(28);
    } else if (line.starts_with("Error # ")) {
      // What the lines before began was not done.
      files.back().error = std::stoi(line.substr(8));
      files.back().action = "none";
    }
  }
  return files;
}

TEST(Json, ObjectsAccountForEveryFileThatTheReportShows) {
  const std::vector<std::vector<std::string>> cases = {
      {"-r", "-k", "-n", "/D=30"},
      {"-r", "-k", "--verify"},
      {"-r", "-k"},
  };
  for (const std::vector<std::string>& words : cases) {
    std::string what = ::testing::PrintToString(words);
    TempDir reported;
    TempDir accounted;
    TempDir outside;
    MakeArchive(reported.path(), outside.path());
    MakeArchive(accounted.path(), outside.path());
    ProgramResult report = RunProgram(words, reported.path());
    std::vector<std::string> json_words = words;
    json_words.insert(json_words.end(), {"--json", "--summary"});
    ProgramResult run = RunProgram(json_words, accounted.path());
    EXPECT_EQ(run.exit_code, report.exit_code) << what;
    EXPECT_EQ(accounted.Snapshot(), reported.Snapshot()) << what;

    std::vector<json> objects = Objects(run.out);
    ASSERT_FALSE(objects.empty()) << what;
    json totals = objects.back();
    objects.pop_back();
    std::vector<Checked> checked = ReportedFiles(report.out);
    std::size_t at = 0;
    std::map<std::string, int> count;
    for (const json& object : objects) {
      EXPECT_EQ(object["type"], "file") << what;
      std::string action = object["action"];
      ++count[action];
      if (object.contains("verdict")) ++count[object["verdict"].get<std::string>()];
      if (object.contains("error")) ++count["error"];
      if (object.value("verify", "") == "refused") ++count["refused"];
      if (action == "skipped-by-age") {
        EXPECT_FALSE(object.contains("verdict")) << what;
        continue;
      }
      ASSERT_LT(at, checked.size()) << what;
      const Checked& file = checked[at++];
      EXPECT_EQ(object["name"], file.name) << what;
      EXPECT_EQ(object.value("verdict", "2d-coded"), file.verdict) << what << file.name;
      EXPECT_EQ(action, file.action) << what << file.name;
      EXPECT_EQ(object.value("verify_reason", ""), file.verify) << what << file.name;
      EXPECT_EQ(object.value("error", 0), file.error) << what << file.name;
      if (file.error != 0) {
        EXPECT_EQ(object["error_words"], "Path/File access error") << what;
      }
      if (file.verdict != "marked" && file.error == 0) {
        EXPECT_EQ(object["size"], 40) << what << file.name;
        EXPECT_EQ(object["samples"], 41) << what << file.name;  // the read past the end too
        int zeros = file.verdict == "not-2d-coded" ? 41 : 1;
        EXPECT_EQ(object["zeros"], zeros) << what << file.name;
        EXPECT_EQ(object["percentage"], zeros == 1 ? 2 : 100) << what << file.name;
      }
      std::string path = object["path"];
      if (!object.contains("path_hex")) {
        EXPECT_TRUE(fs::is_regular_file(path)) << what << path;
      }
    }
    EXPECT_EQ(at, checked.size()) << what;
    EXPECT_EQ(totals["type"], "totals") << what;
    EXPECT_EQ(totals["found"], objects.size()) << what;
    EXPECT_EQ(totals["directories"], 8) << what;  // OUT and LINK are links
    EXPECT_EQ(totals["checked"], checked.size()) << what;
    EXPECT_EQ(totals.value("adopted", 0) + totals.value("would_adopt", 0),
              count["adopted"] + count["would-adopt"])
        << what;
    EXPECT_EQ(totals["marked"], count["marked"]) << what;
    EXPECT_EQ(totals["not_2d_coded"], count["not-2d-coded"]) << what;
    EXPECT_EQ(totals["left_by_verify"], count["refused"]) << what;
    EXPECT_EQ(totals["skipped_by_age"], count["skipped-by-age"]) << what;
    EXPECT_EQ(totals["errors"], count["error"]) << what;
    // The totals line says the same.
    std::string line;
    WithoutTotals(run.err, &line);
    std::ostringstream expected;
    expected << "vestralo: " << totals["checked"] << " checked, "
             << totals.value("adopted", totals.value("would_adopt", 0))
             << (totals.contains("adopted") ? " adopted, " : " would adopt, ") << totals["marked"]
             << " already marked, " << totals["not_2d_coded"] << " not 2-D coded, "
             << totals["left_by_verify"] << " left alone by --verify, " << totals["skipped_by_age"]
             << " skipped by age, " << totals["errors"]
             << (totals["errors"] == 1 ? " error, " : " errors, ");
    EXPECT_TRUE(line.starts_with(expected.str())) << line << "\n" << expected.str();
  }
}

TEST(Json, NameThatIsNotUtf8IsTextWithReplacementsAndItsBytesInHex) {
  TempDir dir;
  TempDir outside;
  MakeArchive(dir.path(), outside.path());
  ProgramResult run = RunProgram({"-r", "-n", "-k", "--json"}, dir.path());
  bool seen = false;
  for (const json& object : Objects(run.out)) {
    if (object["type"] != "file") continue;
    std::string path = object["path"];
    if (object["name"] != "H.FAX") {
      EXPECT_FALSE(object.contains("path_hex")) << path;
      continue;
    }
    seen = true;
    std::string exact = dir / (kArchiveHighName + "/H.FAX");
    // 81h, E9h and the second E9h are no UTF-8; "caf\xC3\xA9" is.
    EXPECT_EQ(path, dir / "\xEF\xBF\xBD\xEF\xBF\xBDt\xEF\xBF\xBD caf\xC3\xA9/H.FAX");
    std::string hex = object["path_hex"];
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    EXPECT_EQ(bytes, exact);
  }
  EXPECT_TRUE(seen);
}

// The bytes that a host name's object gives: its hex where the name is not UTF-8.
std::string HostBytes(const json& object, const std::string& key) {
  if (!object.contains(key + "_hex")) return object[key];
  std::string hex = object[key + "_hex"];
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// A journal whose undo meets every kind of line: files to put back (one in a directory whose
// name is not UTF-8), one changed since, one replaced, one gone, and a forged line that no
// adoption writes.
void MakeUndoWork(const TempDir& dir, const TempDir& at) {
  const std::string plain(40, 'x');
  for (const char* name : {"A.FAX", "B.FAX", "C.FAX", "D.FAX"}) dir.Write(name, plain);
  WriteFile(fs::path(dir.path()) / kArchiveHighName / "H.FAX", plain);
  ASSERT_EQ(RunProgram({"-r", "--journal", at / "j"}, dir.path()).exit_code, 0);
  // A header byte of the run's own is gone; C.FAX is another file, made while the old one stood.
  std::fstream(dir / "B.FAX", std::ios::in | std::ios::out | std::ios::binary).seekp(14) << 'E';
  dir.Write("C.NEW", Adopted(plain));
  fs::rename(dir / "C.NEW", dir / "C.FAX");
  fs::remove(dir / "D.FAX");
  JournalEntry forged = EntryOfFile(dir / "A.FAX", {{1, 'x', 4}, {15, 'x', 2}, {16, 'x', 0}});
  std::ofstream(at / "j", std::ios::binary | std::ios::app) << LineOf(forged);
}

// Each object of an undo's JSON Lines stands for a line of its report, in the report's order,
// or for a refused line that standard error names; the totals are the summary line's. Standard
// error, the exit code and the files are as without --json.
TEST(Json, UndoObjectsAccountForEveryLineThatTheReportShows) {
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{{}, {"-n"}}) {
    std::string what = ::testing::PrintToString(words);
    TempDir reported;
    TempDir reported_at;
    TempDir accounted;
    TempDir accounted_at;
    MakeUndoWork(reported, reported_at);
    MakeUndoWork(accounted, accounted_at);
    std::vector<std::string> report_words = words;
    report_words.insert(report_words.end(), {"--undo", reported_at / "j"});
    std::vector<std::string> json_words = words;
    json_words.insert(json_words.end(), {"--undo", accounted_at / "j", "--json"});
    ProgramResult report = RunProgram(report_words, "/");
    ProgramResult run = RunProgram(json_words, "/");
    // The two undos differ only in where their files are.
    auto as_reported = [&](std::string text) {
      for (auto [from, to] : {std::pair{accounted_at.path(), reported_at.path()},
                              std::pair{accounted.path(), reported.path()}}) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
          text.replace(at, from.size(), to);
          at += to.size();
        }
      }
      return text;
    };
    EXPECT_EQ(run.exit_code, report.exit_code) << what;
    EXPECT_EQ(report.exit_code, 1) << what;
    EXPECT_EQ(as_reported(run.err), report.err) << what;
    EXPECT_EQ(accounted.Snapshot(), reported.Snapshot()) << what;

    std::vector<std::string> lines;
    std::istringstream stream(report.out);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 6u) << report.out;  // five files and the summary
    std::vector<json> objects = Objects(run.out);
    ASSERT_EQ(objects.size(), 7u) << what;  // and the forged line
    std::set<std::string> outcomes;
    std::size_t at = 0;
    for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
      const json& object = objects[i];
      EXPECT_EQ(object["type"], "line") << what;
      std::string outcome = object["outcome"];
      std::string words_said = object["words"];
      outcomes.insert(outcome);
      if (outcome == "not-obeyed") {
        std::string said = "line " + std::to_string(object["line"].get<int>()) + " " + words_said;
        EXPECT_NE(report.err.find(said), std::string::npos) << what << said;
        continue;
      }
      std::string path = as_reported(HostBytes(object, "path"));
      EXPECT_EQ(object.contains("path_hex"), path.find(kArchiveHighName) != std::string::npos)
          << what << path;
      ASSERT_LT(at, lines.size() - 1) << what;
      EXPECT_EQ(lines[at++], words_said + ": " + EscapePath(path) + "\r") << what;
    }
    EXPECT_EQ(at, lines.size() - 1) << what;
    std::string restored = words.empty() ? "restored" : "would-restore";
    EXPECT_EQ(outcomes,
              (std::set<std::string>{restored, "changed", "replaced", "left-alone", "not-obeyed"}))
        << what;
    const json& totals = objects.back();
    EXPECT_EQ(totals["type"], "totals") << what;
    std::ostringstream summary;
    summary << totals.value("restored", totals.value("would_restore", -1))
            << (words.empty() ? " restored, " : " would be restored, ") << totals["already_undone"]
            << " already undone, " << totals["left_alone"] << " left alone\r";
    EXPECT_EQ(lines.back(), summary.str()) << what;
  }
}

}  // namespace
}  // namespace vestralo::test
