// Running vestralo.exe from the Windows test program as a command prompt does: its words on one
// command line, in a directory of its own, standard input from NUL and standard output and error
// on pipes, read to their end.
#include "support/program_run.h"

#include <windows.h>

#include <stdexcept>
#include <thread>

#include "platform/windows_platform.h"

namespace vestralo::test {
namespace {

// The program and its words, each in quotes, as the C runtime splits a command line again: a
// quote in a word, and the backslashes right before a quote, are escaped.
std::wstring CommandLine(const std::wstring& program, const std::vector<std::string>& words) {
  std::wstring line = L"\"" + program + L"\"";
  for (const std::string& word : words) {
    line += L" \"";
    std::size_t backslashes = 0;
    for (wchar_t c : WideOf(word)) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
      line += c;
      backslashes = 0;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
  }
  return line;
}

std::string ReadToEnd(HANDLE pipe) {
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(pipe);
  return bytes;
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& words, const std::string& directory) {
  // The child's ends are inherited; the test's own are not.
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write;
  if (!CreatePipe(&out_read, &out_write, &inherited, 0) ||
      !CreatePipe(&err_read, &err_write, &inherited, 0)) {
    throw std::runtime_error("CreatePipe");
  }
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                          OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  // The program as this host names it: the build's path on drive Z:, the Linux root under Wine.
  const std::wstring program = WideOf("Z:" VESTRALO_BINARY);
  std::wstring line = CommandLine(program, words);
  PROCESS_INFORMATION process = {};
  bool started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                WideOf(directory).c_str(), &startup, &process);
  for (HANDLE handle : {in, out_write, err_write}) CloseHandle(handle);
  if (!started) {
    CloseHandle(out_read);
    CloseHandle(err_read);
    throw std::runtime_error("CreateProcessW");
  }
  ProgramResult result;
  // Both pipes at once, lest the program wait on a full one while the test waits on the other.
  std::thread err_reader([&result, err_read] { result.err = ReadToEnd(err_read); });
  result.out = ReadToEnd(out_read);
  err_reader.join();
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  result.exit_code = static_cast<int>(code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

}  // namespace vestralo::test
