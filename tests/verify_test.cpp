// "--verify" over a directory that mixes this format's files with raw Group 3, TIFF and other
// files: only what the image data confirms is adopted, and every other line stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "support/fax_files.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

const std::map<std::string, std::string> kNotAdopted = {
    {"TiffFile", "2-D coded Fax, not adopted: TIFF file"},
    {"OneDimensional", "2-D coded Fax, not adopted: data is 1-D coded"},
    {"NoGroup3Data", "2-D coded Fax, not adopted: no Group 3 data found"},
    {"DataInHeader", "2-D coded Fax, not adopted: data starts inside the header"},
};

struct CorpusFile {
  std::string name;  // its 8.3 name in the test's directory
  std::string bytes;
  std::string answer;  // what the image data says: Confirmed or a reason
};

std::vector<CorpusFile> Corpus(const TempDir& dir) {
  std::vector<CorpusFile> files;
  std::ifstream manifest(std::string(VESTRALO_TEST_DATA) + "/corpus/MANIFEST");
  std::string line;
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    std::string source, answer;
    fields >> source >> answer;
    std::ifstream file(std::string(VESTRALO_TEST_DATA) + "/corpus/" + source, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    char name[16];
    std::snprintf(name, sizeof name, "F%04zu.FAX", files.size());
    files.push_back({name, bytes.str(), answer});
    dir.Write(name, bytes.str());
  }
  return files;
}

// The lines that follow a file's " Checking" line, by the sampling rule alone.
std::vector<std::string> Block(const std::string& bytes, const std::string& last_line) {
  if (bytes.size() >= 15 && bytes[14] == 2) return {" 2-D coded Fax with 2-D-Header, skipped"};
  std::size_t positions = std::min<std::size_t>(bytes.size() + 1, 25001);
  std::size_t zeros =
      std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(positions - 1), '\0') +
      (positions == bytes.size() + 1 ? 1 : 0);
  std::string dots(positions / 500, '.');
  if (200 * zeros >= 99 * positions) return {dots, " Not a 2-D coded Fax"};
  return {dots, last_line};
}

// The whole report of a run over the files, with `confirmed` as the line of a file whose image
// data confirms it; counts the files adopted and refused.
std::string ExpectedReport(const std::vector<CorpusFile>& files, const std::string& confirmed,
                           int& adopted, int& refused) {
  std::string blocks;
  for (const CorpusFile& file : files) {
    std::string last = file.answer == "Confirmed" ? confirmed : kNotAdopted.at(file.answer);
    std::vector<std::string> lines = Block(file.bytes, last);
    if (lines.back() == last) (file.answer == "Confirmed" ? adopted : refused)++;
    blocks += FileBlock(file.name, lines);
  }
  return Report(" Checking *.fax", blocks);
}

TEST(Verify, AdoptsOnlyWhatTheImageDataConfirms) {
  TempDir dir;
  std::vector<CorpusFile> files = Corpus(dir);
  ASSERT_GT(files.size(), 100u);
  int adopted = 0;
  int refused = 0;
  std::string expected = ExpectedReport(files, "2-D coded Fax, adopting", adopted, refused);
  EXPECT_GT(adopted, 10);
  EXPECT_GT(refused, 10);

  ProgramResult result = RunProgram({"--verify"}, dir.path());
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.exit_code, 0);
  for (const CorpusFile& file : files) {
    bool adopt = file.answer == "Confirmed" && Block(file.bytes, "adopt").back() == "adopt";
    EXPECT_EQ(dir.Read(file.name), adopt ? Adopted(file.bytes) : file.bytes) << file.name;
  }
}

TEST(Verify, DryRunVerifiesAndWritesNothing) {
  TempDir dir;
  std::vector<CorpusFile> files = Corpus(dir);
  auto before = dir.Snapshot();
  int adopted = 0;
  int refused = 0;
  std::string expected = ExpectedReport(files, "2-D coded Fax, would be adopted", adopted, refused);
  ProgramResult result = RunProgram({"-n", "--verify"}, dir.path());
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(dir.Snapshot(), before);
}

}  // namespace
}  // namespace vestralo::test
