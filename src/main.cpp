/*
 * Runs the program on the host platform and returns its result as exit status.
 */
#include <string_view>
#include <vector>

#include "platform/posix_platform.h"
#include "run/host_options.h"
#include "run/program_main.h"

int main(int argc, char** argv) {
  vestralo::PrepareProcess();
  vestralo::PosixPlatform platform;
  // With argc 0 there is no program name to skip.
  std::vector<std::string_view> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  return vestralo::ProgramMain(platform, vestralo::ReadHostOptions(words));
}
