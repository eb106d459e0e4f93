// The fatal path taken from the error report itself: an error raised while "Error #" is being
// reported ends the run with the message text of that error, the place that raised it, and exit
// code 255.
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "run/run_control.h"
#include "support/fault_platform.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

[[gnu::noinline]] void RaiseTheReportedError() { RaiseError(ErrorNumber::FileNotFound); }
[[gnu::noinline]] void RaiseWhileReporting(int number) {
  RaiseError(static_cast<ErrorNumber>(number));
}

struct FatalEnd {
  std::string out;
  int exit_code;
  const void* place;  // where the second error was raised
};

// A run whose error report is entered for 53 and meets `number` while it runs.
FatalEnd ErrorDuringTheReport(int number) {
  TempDir dir;
  FaultPlatform platform(dir.path());
  RunControl run(platform, {});
  run.OnError();
  try {
    RaiseTheReportedError();
  } catch (const RunError& error) {
    run.EnterErrorReport(error);
  }
  const void* place = nullptr;
  try {
    RaiseWhileReporting(number);
  } catch (const RunError& again) {
    place = again.place;
    EXPECT_THROW(run.EnterErrorReport(again), RunEnded) << number;
  }
  int code = run.Finish();
  return {platform.out, code, place};
}

const std::string kIn = " in line 0 of module VESTRALO at address ";

TEST(FatalPath, ErrorInTheReportShowsItsOwnTextAndEndsWith255) {
  struct Case {
    int number;
    std::string text;
  } cases[] = {
      {5, "Illegal function call"},   {6, "Overflow"},
      {7, "Out of memory"},           {11, "Division by zero"},
      {13, "Type mismatch"},          {14, "Out of string space"},
      {25, "Device fault"},           {52, "Bad file name or number"},
      {53, "File not found"},         {55, "File already open"},
      {57, "Device I/O error"},       {61, "Disk full"},
      {63, "Bad record number"},      {64, "Bad file name"},
      {67, "Too many files"},         {68, "Device unavailable"},
      {70, "Permission denied"},      {71, "Disk not ready"},
      {72, "Disk-media error"},       {73, "Feature unavailable"},
      {75, "Path/File access error"}, {76, "Path not found"},
      {1, "Unprintable error"},       {54, "Unprintable error"},
      {255, "Unprintable error"},     {kBreakMark, "Unprintable error"},
  };
  for (const Case& c : cases) {
    FatalEnd end = ErrorDuringTheReport(c.number);
    EXPECT_EQ(end.out.substr(0, end.out.size() - 11), "\r\n" + c.text + kIn) << c.number;
    EXPECT_EQ(end.exit_code, 255) << c.number;
  }
}

// Where the program's image starts (its lowest loaded segment), as loaded and as linked.
struct ImageStart {
  std::uintptr_t loaded = 0;
  std::uintptr_t linked = 0;
};

ImageStart FindImageStart() {
  ImageStart start{0, UINTPTR_MAX};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto& found = *static_cast<ImageStart*>(data);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          if (segment.p_type == PT_LOAD && segment.p_vaddr < found.linked) {
            found.linked = segment.p_vaddr & ~std::uintptr_t{0xFFF};
          }
        }
        found.loaded = info->dlpi_addr + found.linked;
        return 1;  // the program comes first; its libraries do not count
      },
      &start);
  return start;
}

// The function that holds the link-time address, as the debug information names it.
std::string FunctionAt(std::uintptr_t address) {
  char command[128];
  std::snprintf(command, sizeof command, "addr2line -f -C -e /proc/%d/exe 0x%zx", getpid(),
                static_cast<std::size_t>(address));
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command, "r"), pclose);
  std::array<char, 512> line = {};
  if (!pipe || std::fgets(line.data(), line.size(), pipe.get()) == nullptr) return {};
  return line.data();
}

TEST(FatalPath, PlaceIsWhereTheErrorInTheReportWasRaised) {
  FatalEnd end = ErrorDuringTheReport(57);
  std::string place = end.out.substr(end.out.size() - 11);
  ASSERT_EQ(place.substr(4, 1), ":");
  ASSERT_EQ(place.substr(9), "\r\n");
  unsigned segment = 0;
  unsigned offset = 0;
  ASSERT_EQ(std::sscanf(place.c_str(), "%4X:%4X", &segment, &offset), 2);
  char upper[10];
  std::snprintf(upper, sizeof upper, "%04X:%04X", segment, offset);
  EXPECT_EQ(place.substr(0, 9), upper) << "four upper-case hexadecimal digits each";
  // Segment and offset are the high and low 16 bits of the return address's distance from the
  // image's start.
  const ImageStart image = FindImageStart();
  std::uintptr_t distance = (std::uintptr_t{segment} << 16) | offset;
  EXPECT_EQ(distance, (reinterpret_cast<std::uintptr_t>(end.place) - image.loaded) & 0xFFFFFFFF);
  // A return address lies just after its call: the byte before it is the call's.
  EXPECT_NE(FunctionAt(image.linked + distance - 1).find("RaiseWhileReporting"), std::string::npos)
      << place;
}

// A failed allocation is raised from no call of the program's own, so it has no place; the
// message says 0000:0000 rather than an address that depends on where the image was loaded.
TEST(FatalPath, AnErrorWithoutAPlaceShowsTheZeroAddress) {
  TempDir dir;
  FaultPlatform platform(dir.path());
  RunControl run(platform, {});
  run.OnError();
  run.EnterErrorReport({static_cast<int>(ErrorNumber::FileNotFound), nullptr});
  EXPECT_THROW(run.EnterErrorReport({static_cast<int>(ErrorNumber::OutOfStringSpace), nullptr}),
               RunEnded);
  EXPECT_EQ(run.Finish(), 255);
  EXPECT_EQ(platform.out, "\r\nOut of string space" + kIn + "0000:0000\r\n");
}

}  // namespace
}  // namespace vestralo::test
