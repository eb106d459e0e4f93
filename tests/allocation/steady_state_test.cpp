// Working through a directory allocates nothing per file: between the opens of the tenth and the
// last file, warm or cold, adopting or only reading, with or without --verify, with a journal or
// without, the run makes no allocation. Counted by replacing the global allocation functions, so
// this is a program of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "run/run_driver.h"
#include "support/program_run.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace vestralo::test {
namespace {

constexpr int kFiles = 120;

std::string CorpusFile(const std::string& name) {
  std::ifstream file(std::string(VESTRALO_TEST_DATA) + "/corpus/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The real host for the files; the console output is dropped, and every read can be said to
// have waited, so that a cold run's advice is counted as well.
class CountingPlatform : public PosixPlatform {
 public:
  CountingPlatform(std::string working_directory, bool cached)
      : working_directory_(std::move(working_directory)), cached_(cached) {
    allocations_at_open.reserve(std::size_t{4} * kFiles);
  }

  std::vector<long> allocations_at_open;
  std::atomic<int> advised = 0;  // counted on the read-ahead's helper thread

  bool StdoutIsTerminal() override { return false; }
  bool StdinIsTerminal() override { return false; }
  int WriteStdout(std::string_view) override { return 0; }
  // Time runs fast, so the console writes out what it holds at every print instead of growing
  // its buffer over the whole run.
  std::int64_t MonotonicMillis() override { return clock_ += 1000; }
  bool TakeBreakRequest() override { return false; }
  std::string DriveDirectory(int drive, int& error) override {
    if (drive != CurrentDrive()) return PosixPlatform::DriveDirectory(drive, error);
    error = 0;
    return working_directory_;
  }
  int OpenFile(int directory, const std::string& name, bool write, Sharing sharing, int& handle,
               FileFacts& facts) override {
    allocations_at_open.push_back(g_allocations.load(std::memory_order_relaxed));
    return PosixPlatform::OpenFile(directory, name, write, sharing, handle, facts);
  }
  int ReadCachedAt(int handle, std::span<std::uint8_t> buffer, std::int64_t offset,
                   std::size_t& moved, bool& waited) override {
    int error = PosixPlatform::ReadCachedAt(handle, buffer, offset, moved, waited);
    waited = waited || !cached_;
    return error;
  }
  void AdviseWillNeed(int directory, const std::string& name, std::int64_t length) override {
    ++advised;
    PosixPlatform::AdviseWillNeed(directory, name, length);
  }

 private:
  std::string working_directory_;
  bool cached_;
  std::int64_t clock_ = 0;
};

TEST(SteadyState, FileTurnsAllocateNothing) {
  TempDir elsewhere;  // for the journal
  struct Case {
    std::string what;
    std::string sample;  // every file's bytes
    bool cached;
    RunOptions options;
    int opens_per_file;
  } cases[] = {
      {"not coded, warm", std::string(3000, '\0'), true, {}, 1},
      {"marked, cold", std::string(14, 'm') + "\x02" + std::string(30000, 'm'), false, {}, 1},
      {"adopted, warm", std::string(30000, 'x'), true, {}, 2},
      {"adopted, cold", std::string(40, 'x'), false, {}, 2},
      {"dry run, cold",
       std::string(40, 'x'),
       false,
       {.dry_run = true, .verify = false, .journal = {}},
       2},
      // The check of the image data runs on every file: MR data confirmed and adopted, MH data
      // refused.
      {"verified MR data, cold",
       CorpusFile("mr-gsfilter-text-k4-msb-h16.fax"),
       false,
       {.dry_run = false, .verify = true, .journal = {}},
       2},
      {"verified MH data, warm",
       CorpusFile("mh-gsfilter-text-fill-msb-h16.fax"),
       true,
       {.dry_run = false, .verify = true, .journal = {}},
       1},
      {"adopted with a journal, warm",
       std::string(3000, 'x'),
       true,
       {.dry_run = false, .verify = false, .journal = elsewhere / "journal"},
       2},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (int i = 0; i < kFiles; ++i) dir.Write("F" + std::to_string(1000 + i) + ".FAX", c.sample);
    CountingPlatform platform(dir.path(), c.cached);
    EXPECT_EQ(RunProgram(platform, "", c.options), 0) << c.what;
    ASSERT_EQ(platform.allocations_at_open.size(),
              static_cast<std::size_t>(kFiles * c.opens_per_file))
        << c.what;
    EXPECT_EQ(platform.allocations_at_open.back(),
              platform.allocations_at_open[static_cast<std::size_t>(10 * c.opens_per_file)])
        << c.what;
    EXPECT_EQ(platform.advised, c.cached ? 0 : kFiles - 1) << c.what;
  }
}

}  // namespace
}  // namespace vestralo::test
