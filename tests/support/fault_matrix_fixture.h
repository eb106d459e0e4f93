// The fault matrix's directory and what a run over it gives: a marked file, a file that is not
// 2-D coded and two files to adopt, and for each outcome of a fault the report, the exit code
// and the bytes of every file (nothing created, nothing changed but the header bytes that the
// adoption had written when the failure came). The same on every host.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/fax_files.h"
#include "support/report_text.h"
#include "support/temp_dir.h"

namespace vestralo::test {

inline const std::string kMarked = std::string(14, 'a') + "\x02" + std::string(25, 'a');
inline const std::string kNotCoded(2000, '\0');
inline const std::string kFirstToAdopt(40, 'c');
inline const std::string kSecondToAdopt(40, 'd');

// The report of a run that meets no fault, one entry a line.
inline const std::vector<std::string> kReport = {
    " Checking *.fax",
    "",
    " Checking A.FAX",
    " 2-D coded Fax with 2-D-Header, skipped",
    "",
    " Checking B.FAX",
    "....",
    " Not a 2-D coded Fax",
    "",
    " Checking C.FAX",
    "",
    "2-D coded Fax, adopting",
    "",
    " Checking D.FAX",
    "",
    "2-D coded Fax, adopting",
    "",
    "have fun",
};

// Where a fault stops the run: the number of report lines printed before the error line.
inline constexpr int kAtListing = 1;
inline constexpr int kAtMarkedFile = 3;      // sampling A.FAX
inline constexpr int kAtMarkedVerdict = 4;   // closing A.FAX after its verdict
inline constexpr int kAtFirstDate = 9;       // reading the date of C.FAX under /D=
inline constexpr int kAtFirstSampling = 10;  // sampling C.FAX
inline constexpr int kAtFirstAdoption = 12;  // adopting C.FAX

enum class Kind {
  kEnds,          // the error report ends the run
  kGoesOn,        // the call is retried or the failure does not matter: a normal run
  kFindsNothing,  // the listing counts as empty: no file is checked
  kSkipsFirst,    // the date of C.FAX cannot be read: it is skipped under /D=
};

struct Outcome {
  Kind kind = Kind::kGoesOn;
  int code = 0;
  int printed = 0;   // report lines before the error line
  int rewrites = 0;  // header bytes of C.FAX written before the failure
};

inline Outcome Ends(int code, int printed, int rewrites = 0) {
  return {Kind::kEnds, code, printed, rewrites};
}
inline const Outcome kGoesOn = {};
inline const Outcome kFindsNothing = {Kind::kFindsNothing};
inline const Outcome kSkipsFirst = {Kind::kSkipsFirst};

struct Expected {
  std::string out;
  int code;
  std::map<std::string, std::string> files;
};

inline Expected ExpectedRun(const Outcome& outcome, bool age_limit) {
  std::vector<std::string> lines = kReport;
  if (age_limit) lines[0] = " Checking all *.fax since 1 days";
  std::map<std::string, std::string> files = {{"A.FAX", kMarked},
                                              {"B.FAX", kNotCoded},
                                              {"C.FAX", kFirstToAdopt},
                                              {"D.FAX", kSecondToAdopt}};
  switch (outcome.kind) {
    case Kind::kEnds:
      lines.resize(static_cast<std::size_t>(outcome.printed));
      lines.push_back("Error # " + std::to_string(outcome.code) + "  occured");
      files["C.FAX"] = PartlyAdopted(kFirstToAdopt, outcome.rewrites);
      break;
    case Kind::kGoesOn:
      files["C.FAX"] = Adopted(kFirstToAdopt);
      files["D.FAX"] = Adopted(kSecondToAdopt);
      break;
    case Kind::kFindsNothing:
      lines = {lines[0], "", "have fun"};
      break;
    case Kind::kSkipsFirst:
      lines.erase(lines.begin() + kAtFirstDate, lines.begin() + kAtFirstAdoption);
      files["D.FAX"] = Adopted(kSecondToAdopt);
      break;
  }
  return {BannerLines() + Lines(lines), outcome.code, files};
}

inline void MakeFixture(const TempDir& dir) {
  dir.Write("A.FAX", kMarked);
  dir.Write("B.FAX", kNotCoded);
  dir.Write("C.FAX", kFirstToAdopt);
  dir.Write("D.FAX", kSecondToAdopt);
}

// Every name in the directory, of whatever kind, so that a file left behind shows.
inline std::set<std::string> Names(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.insert(entry.path().filename().generic_string());
  }
  return names;
}

}  // namespace vestralo::test
