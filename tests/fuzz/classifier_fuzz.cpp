// A whole run over one fax file of arbitrary bytes: the verdict, the progress dots and the
// header rewrite, against a count of its own. Every input becomes the one file SAMPLE.FAX of a
// directory made at the first call; the run goes first as a dry run, then for real.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "fax/classifier.h"
#include "fax/journal_line.h"
#include "fuzz_check.h"
#include "fuzz_platform.h"
#include "run/run_driver.h"

namespace {

using vestralo::Verdict;
using vestralo::fuzz::FuzzPlatform;

constexpr std::string_view kName = "SAMPLE.FAX";
constexpr std::size_t kMarkIndex = 14;  // byte 15
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kSampleBound = 25001;
constexpr std::size_t kDotInterval = 500;

struct Sandbox {
  std::string directory;
  std::string file;
  FuzzPlatform platform;
};

std::string MakeDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vestralo-fuzz-XXXXXX";
  FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
  return pattern;
}

// Never destroyed, so that the exit handler can still name the directory it removes.
Sandbox& TheSandbox() {
  static Sandbox& sandbox = []() -> Sandbox& {
    std::string directory = MakeDirectory();
    Sandbox& made =
        *new Sandbox{directory, directory + "/" + std::string(kName), FuzzPlatform(directory)};
    std::atexit([] { std::filesystem::remove_all(TheSandbox().directory); });
    return made;
  }();
  return sandbox;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FUZZ_CHECK(file.good());
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct Expected {
  Verdict verdict = Verdict::NotCoded2D;
  std::size_t dots = 0;
};

// Byte 15 holding 2 is the mark. Otherwise positions 1 to L + 1, at most 25001, are sampled,
// the read past the end counting as a zero, and fewer than half zeros (rounded to a whole
// percentage, 49.5 to 50) mean 2-D coded, unless the file begins as a journal does.
Expected Judge(std::string_view bytes) {
  if (bytes.size() > kMarkIndex && bytes[kMarkIndex] == 2) return {Verdict::Marked};
  std::size_t positions = std::min(bytes.size() + 1, kSampleBound);
  std::size_t read = std::min(bytes.size(), kSampleBound);
  std::size_t zeros = static_cast<std::size_t>(std::count(bytes.begin(), bytes.begin() + read, 0));
  if (read < positions) ++zeros;
  bool coded = 200 * zeros < 99 * positions && !bytes.starts_with(vestralo::kJournalMark);
  Verdict verdict = coded ? Verdict::Coded2D : Verdict::NotCoded2D;
  return {verdict, positions / kDotInterval};
}

std::string Report(const Expected& expected, bool dry_run) {
  std::string lines = "\r\n" + std::string(vestralo::kBanner) + "\r\n\r\n Checking *.fax\r\n";
  lines += "\r\n Checking " + std::string(kName) + "\r\n";
  switch (expected.verdict) {
    case Verdict::Marked:
      lines += " 2-D coded Fax with 2-D-Header, skipped\r\n";
      break;
    case Verdict::NotCoded2D:
      lines += std::string(expected.dots, '.') + "\r\n Not a 2-D coded Fax\r\n";
      break;
    case Verdict::Coded2D:
      lines += std::string(expected.dots, '.') + "\r\n2-D coded Fax, " +
               (dry_run ? "would be adopted" : "adopting") + "\r\n";
      break;
  }
  return lines + "\r\nhave fun\r\n";
}

// Byte 13 becomes 4 unless it is a digit 2 to 9, byte 15 becomes 2 and byte 16 becomes 0; a
// shorter file grows to 16 bytes, with zeros where nothing was written.
std::string Adopted(std::string_view bytes) {
  std::string header(bytes);
  if (header.size() < kHeaderSize) header.resize(kHeaderSize, '\0');
  if (header[12] < '2' || header[12] > '9') header[12] = 4;
  header[14] = 2;
  header[15] = 0;
  return header;
}

void Run(Sandbox& sandbox, std::string_view bytes, const Expected& expected, bool dry_run) {
  sandbox.platform.out.clear();
  FUZZ_CHECK(vestralo::RunProgram(sandbox.platform, "", {.dry_run = dry_run}) == 0);
  FUZZ_CHECK(sandbox.platform.out == Report(expected, dry_run));
  bool adopted = !dry_run && expected.verdict == Verdict::Coded2D;
  FUZZ_CHECK(ReadFile(sandbox.file) == (adopted ? Adopted(bytes) : std::string(bytes)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Sandbox& sandbox = TheSandbox();
  Expected expected = Judge(bytes);
  WriteFile(sandbox.file, bytes);
  Run(sandbox, bytes, expected, true);
  Run(sandbox, bytes, expected, false);
  return 0;
}
