// A file that the run may not write: its adoption is refused with the error number of the
// report, and the line on standard error says why, so that the user knows what to do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "run/run_driver.h"
#include "support/fault_platform.h"
#include "support/fax_files.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

const std::string kToAdopt(40, 'x');

// Sets or clears inode flags (immutable, append-only); false where the file system has none.
bool SetInodeFlags(const std::string& path, int flags) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int set = flags;
  bool done = ioctl(fd, FS_IOC_SETFLAGS, &set) == 0;
  close(fd);
  return done;
}

// A file system in memory at the path, made read-only once the file is written there; root only.
class ReadOnlyVolume {
 public:
  ReadOnlyVolume(const std::string& at, const std::string& name, const std::string& bytes)
      : mount_(at) {
    std::filesystem::create_directory(at);
    mounted_ = mount("tmpfs", at.c_str(), "tmpfs", 0, nullptr) == 0;
    if (!mounted_) return;
    WriteFile(at + "/" + name, bytes);
    ready_ = mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  ~ReadOnlyVolume() {
    if (mounted_) umount(mount_.c_str());
  }
  ReadOnlyVolume(const ReadOnlyVolume&) = delete;
  ReadOnlyVolume& operator=(const ReadOnlyVolume&) = delete;
  bool ready() const { return ready_; }

 private:
  static void WriteFile(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      ADD_FAILURE() << "could not write " << path;
    }
    close(fd);
  }

  std::string mount_;
  bool mounted_ = false;
  bool ready_ = false;
};

std::string Refused(const std::string& tail) {
  return BannerLines() + Lines({" Checking *.fax", "", " Checking A.FAX", "", tail});
}

TEST(RefusedWrite, StandardErrorSaysWhy) {
  auto flagged = [](int flags) {
    return [flags](const TempDir& dir, std::string& skip) {
      dir.Write("fax/A.FAX", kToAdopt);
      if (!SetInodeFlags(dir / "fax/A.FAX", flags)) skip = "the file system keeps no such flag";
      return -1;
    };
  };
  struct Case {
    std::string what;
    // Makes A.FAX in the directory such that it may not be written; returns a descriptor to
    // keep open during the run, and says in `skip` why the host cannot make it.
    std::function<int(const TempDir& dir, std::string& skip)> prepare;
    int code;
    std::string why;
  } cases[] = {
      {"a second name, planted from a directory of its own",
       [](const TempDir& dir, std::string&) {
         dir.Write("elsewhere/SYSTEM", kToAdopt);
         std::filesystem::create_hard_link(dir / "elsewhere/SYSTEM", dir / "fax/A.FAX");
         return -1;
       },
       75, "it has 2 names; copy it to give it one"},
      {"three names",
       [](const TempDir& dir, std::string&) {
         dir.Write("fax/A.FAX", kToAdopt);
         std::filesystem::create_hard_link(dir / "fax/A.FAX", dir / "fax/B");
         std::filesystem::create_hard_link(dir / "fax/A.FAX", dir / "elsewhere/C");
         return -1;
       },
       75, "it has 3 names; copy it to give it one"},
      {"a reader's lock held by another process",
       [](const TempDir& dir, std::string&) {
         dir.Write("fax/A.FAX", kToAdopt);
         int fd = open((dir / "fax/A.FAX").c_str(), O_RDONLY);
         flock(fd, LOCK_SH);
         return fd;
       },
       70, "locked by another process"},
      {"an immutable file", flagged(FS_IMMUTABLE_FL), 75, "an immutable or append-only file"},
      {"an append-only file", flagged(FS_APPEND_FL), 75, "an immutable or append-only file"},
  };
  for (const Case& c : cases) {
    for (bool dry : {false, true}) {
      TempDir dir;
      std::filesystem::create_directory(dir / "fax");
      std::filesystem::create_directory(dir / "elsewhere");
      std::string skip;
      int fd = c.prepare(dir, skip);
      if (!skip.empty()) {
        std::cout << c.what << ": skipped, " << skip << "\n";
        continue;
      }
      std::map<std::string, std::string> before = dir.Snapshot();
      std::vector<std::string> words;
      if (dry) words.push_back("-n");
      ProgramResult result = RunProgram(words, dir / "fax");
      if (fd >= 0) close(fd);
      SetInodeFlags(dir / "fax/A.FAX", 0);
      std::string what = c.what + (dry ? " (dry run)" : "");
      // A reader's lock stops the adoption's open; a dry run takes a reader's locks itself.
      bool dry_passes = dry && c.code == 70;
      std::string adopting = dry ? "2-D coded Fax, would be adopted" : "2-D coded Fax, adopting";
      if (dry_passes) {
        EXPECT_EQ(result.out, Refused(adopting) + Lines({"", "have fun"})) << what;
        EXPECT_EQ(result.err, "") << what;
        EXPECT_EQ(result.exit_code, 0) << what;
      } else {
        EXPECT_EQ(result.out,
                  Refused(adopting) + Lines({"Error # " + std::to_string(c.code) + "  occured"}))
            << what;
        std::string words_of_code =
            c.code == 70 ? "Permission denied (error 70)" : "Path/File access error (error 75)";
        EXPECT_EQ(result.err, "vestralo: " + std::filesystem::canonical(dir / "fax").string() +
                                  "/A.FAX: " + words_of_code + ": " + c.why + "\n")
            << what;
        EXPECT_EQ(result.exit_code, c.code) << what;
      }
      EXPECT_EQ(dir.Snapshot(), before) << what;
    }
  }
}

TEST(RefusedWrite, OnAReadOnlyFileSystem) {
  TempDir dir;
  ReadOnlyVolume volume(dir / "ro", "A.FAX", kToAdopt);
  if (!volume.ready()) GTEST_SKIP() << "needs root to mount a file system";
  for (bool dry : {false, true}) {
    std::vector<std::string> words;
    if (dry) words.push_back("-n");
    ProgramResult result = RunProgram(words, dir / "ro");
    EXPECT_EQ(result.out,
              Refused(dry ? "2-D coded Fax, would be adopted" : "2-D coded Fax, adopting") +
                  Lines({"Error # 70  occured"}))
        << dry;
    EXPECT_EQ(result.err, "vestralo: " + std::filesystem::canonical(dir / "ro").string() +
                              "/A.FAX: Permission denied (error 70): on a read-only file system\n")
        << dry;
    EXPECT_EQ(result.exit_code, 70) << dry;
    EXPECT_EQ(dir.Read("ro/A.FAX"), kToAdopt) << dry;
  }
}

// The second name comes at the moment between the sample's reading and the adoption's open: the
// open itself refuses it, not an earlier look.
TEST(RefusedWrite, ASecondNameMadeJustBeforeTheAdoptionIsRefused) {
  TempDir dir;
  std::filesystem::create_directory(dir / "fax");
  dir.Write("fax/A.FAX", kToAdopt);
  FaultPlatform platform(dir / "fax");
  int opens = 0;
  platform.before = [&](Call call, const std::string&) {
    if (call == Call::OpenFile && ++opens == 2) {
      std::filesystem::create_hard_link(dir / "fax/A.FAX", dir / "SYSTEM");
    }
  };
  EXPECT_EQ(RunProgram(platform, "", {}), 75);
  EXPECT_EQ(platform.out, Refused("2-D coded Fax, adopting") + Lines({"Error # 75  occured"}));
  EXPECT_EQ(platform.err, "vestralo: " + dir / "fax/A.FAX" +
                              ": Path/File access error (error 75): it has 2 names; copy it to "
                              "give it one\n");
  EXPECT_EQ(dir.Read("SYSTEM"), kToAdopt);
}

}  // namespace
}  // namespace vestralo::test
