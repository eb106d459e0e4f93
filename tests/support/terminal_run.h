// Running the built program on a pseudo-terminal, as a user at a terminal does: what the
// terminal is shown, byte for byte, keys typed on it, and its settings during and after the run.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/program_launch.h"

namespace vestralo::test {

/// The program (VESTRALO_BINARY) started with the words in the directory, on a new 80x24
/// terminal that is its controlling terminal. The program is killed if it still runs when this
/// goes out of scope.
class TerminalRun {
 public:
  TerminalRun(const std::vector<std::string>& words, const std::string& directory,
              const LaunchOptions& options = {});
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  /// Reads what the terminal is shown until the text appears; false when the program ended or
  /// the guard time ran out first.
  bool WaitForShown(std::string_view text);
  /// Waits until the program reads the terminal key by key, with canonical mode off.
  bool WaitForKeyRead();
  /// Reads what the terminal is shown until the test holds; false when the program ended or the
  /// guard time ran out first.
  bool WaitUntil(const std::function<bool()>& done);

  /// Sends SIGINT to the program.
  void Interrupt();
  /// Reads what the terminal is shown until the program sleeps in a read of its standard input:
  /// it waits for a key, and nothing typed so far answers it. False when it ended first.
  bool WaitForKeyWait();
  /// Types the keys on the terminal.
  void Type(std::string_view keys);

  /// Reads until the program ends and returns its exit code (128 + the signal when a signal
  /// ended it); -1 when it still runs at the end of the guard time.
  int Wait();
  bool ended() const { return ended_; }
  /// Everything the terminal was shown so far.
  const std::string& shown() const { return shown_; }
  /// The terminal's settings at this moment.
  termios Settings() const;
  /// For a traced start: Child::HoldAt, reading what the terminal is shown while the program
  /// runs, so that it never waits to write to a full terminal.
  bool HoldAt(const std::function<bool(const SystemCall&)>& reached);
  /// The program, to hold a traced one at its system calls.
  Child& child() { return *child_; }

 private:
  void ReadSome(int timeout_ms);

  std::optional<Child> child_;
  int master_ = -1;
  std::string slave_path_;
  std::string shown_;
  bool ended_ = false;
  int exit_code_ = -1;
};

}  // namespace vestralo::test
