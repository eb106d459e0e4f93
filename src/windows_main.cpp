// The entry point on Windows: the arguments come as UTF-16. The file arguments of the host
// options are host paths, kept whole in UTF-8; the command text becomes the OEM code page's
// bytes, as a DOS program was given its command tail.
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows_platform.h"
#include "run/host_options.h"
#include "run/program_main.h"

int wmain(int argc, wchar_t** argv) {
  vestralo::PrepareProcess();
  vestralo::WindowsPlatform platform;
  std::vector<std::string> utf8;
  for (int i = 1; i < argc; ++i) utf8.push_back(vestralo::Utf8Of(argv[i]));
  std::vector<std::string_view> words(utf8.begin(), utf8.end());
  vestralo::HostOptions options = vestralo::ReadHostOptions(words);
  // A command text that cannot be given is a command line that cannot be obeyed, said first.
  std::string tail;
  if (vestralo::OemBytesOf(options.tail, tail)) {
    options.tail = tail;
  } else {
    options.error = "the command text has a character that the OEM code page lacks";
  }
  return vestralo::ProgramMain(platform, options);
}
