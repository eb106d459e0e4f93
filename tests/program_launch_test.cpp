// The launcher itself: the program gets the test's variables in place of the inherited ones of
// the same name.
#include "support/program_launch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/program_process.h"
#include "support/program_run.h"

namespace vestralo::test {
namespace {

TEST(ProgramLaunch, TheTestsVariablesReplaceInheritedOnes) {
  InheritedVariable zone("TZ", "Etc/GMT-14");
  InheritedVariable today("FAKETIME", "2000-01-01 00:00:00");
  TempDir dir;
  LaunchOptions setup;
  setup.environment = {"TZ=UTC", "FAKETIME=2026-03-15 12:00:00", "VESTRALO_NEW=1"};
  setup.traced = true;  // held at its start, while its environment can be read
  ProgramProcess process({}, dir.path(), setup);
  std::ifstream file("/proc/" + std::to_string(process.child().pid()) + "/environ");
  std::vector<std::string> seen;
  for (std::string entry; std::getline(file, entry, '\0');) {
    if (entry.starts_with("TZ=") || entry.starts_with("FAKETIME=") ||
        entry.starts_with("VESTRALO_NEW=")) {
      seen.push_back(entry);
    }
  }
  EXPECT_EQ(seen, setup.environment);
  EXPECT_EQ(process.Wait().exit_code, 0);
}

}  // namespace
}  // namespace vestralo::test
