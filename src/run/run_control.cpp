#include "run/run_control.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/code_place.h"
#include "run/user_message.h"

namespace vestralo {

namespace {

// The texts of the error numbers, shown on the fatal path and on standard error.
std::string_view MessageText(int number) {
  switch (number) {
    case 5:
      return "Illegal function call";
    case 6:
      return "Overflow";
    case 7:
      return "Out of memory";
    case 11:
      return "Division by zero";
    case 13:
      return "Type mismatch";
    case 14:
      return "Out of string space";
    case 25:
      return "Device fault";
    case 52:
      return "Bad file name or number";
    case 53:
      return "File not found";
    case 55:
      return "File already open";
    case 57:
      return "Device I/O error";
    case 61:
      return "Disk full";
    case 63:
      return "Bad record number";
    case 64:
      return "Bad file name";
    case 67:
      return "Too many files";
    case 68:
      return "Device unavailable";
    case 70:
      return "Permission denied";
    case 71:
      return "Disk not ready";
    case 72:
      return "Disk-media error";
    case 73:
      return "Feature unavailable";
    case 75:
      return "Path/File access error";
    case 76:
      return "Path not found";
    default:
      return "Unprintable error";
  }
}

}  // namespace

void RunControl::OnError() {
  handler_registered_ = true;
  error_number_ = 0;
}

void RunControl::EnterErrorReport(const RunError& error) {
  error_number_ = error.number;
  if (!failure_) failure_ = error;
  if (error.number >= kBreakMark || !handler_registered_ || in_handler_ || ending_) {
    FatalPath(error);
  }
  in_handler_ = true;
}

void RunControl::StepCheck() {
  if (shields_ > 0 || !platform_.TakeBreakRequest()) return;
  platform_.DiscardTypeAhead();
  error_number_ = kBreakMark;
  console_.WriteDirect("*Break*");
  throw RunEnded{};
}

void RunControl::EndRun(int code) {
  error_number_ = 0;
  exit_code_ = code & 0xFF;
  throw RunEnded{};
}

void RunControl::EndRun() { EndRun(exit_code_); }

int RunControl::Finish() {
  ending_ = true;
  while (!channels_.empty()) {
    try {
      channels_.CloseAllChannels();
    } catch (const RunError& error) {
      // A channel that fails to close is released all the same, so this ends.
      error_number_ = error.number;
      exit_code_ = 255;
      if (!failure_) failure_ = error;
      WriteFatalMessage(error);
    }
  }
  if (failure_) {
    // The report comes first where both go to one terminal.
    console_.Flush();
    platform_.WriteStderr(UserMessage(failure_->path, std::string(MessageText(failure_->number)) +
                                                          " (error " +
                                                          std::to_string(failure_->number) + ")"));
  }
  if (error_number_ != 0 && platform_.StdinIsTerminal() && platform_.StdoutIsTerminal()) {
    console_.DirectLineEnd();
    console_.WriteDirect("Hit any key to return to system");
    console_.Flush();
    platform_.Pause();
    platform_.DiscardTypeAhead();
    platform_.WaitForKey();
    platform_.DiscardTypeAhead();
    console_.DirectLineEnd();
  }
  console_.Flush();
  if (int lost = console_.lost_error()) {
    platform_.WriteStderr(UserMessage({}, "the report could not be written to standard output: " +
                                              std::string(std::strerror(lost))));
  }
  return exit_code_;
}

void RunControl::FatalPath(const RunError& error) {
  exit_code_ = 255;
  WriteFatalMessage(error);
  throw RunEnded{};
}

void RunControl::WriteFatalMessage(const RunError& error) {
  std::uintptr_t offset = CodeOffset(error.place);
  char place[16];
  std::snprintf(place, sizeof place, "%04X:%04X", static_cast<unsigned>((offset >> 16) & 0xFFFF),
                static_cast<unsigned>(offset & 0xFFFF));
  console_.DirectLineEnd();
  console_.WriteDirect(MessageText(error.number));
  console_.WriteDirect(" in line 0 of module VESTRALO at address ");
  console_.WriteDirect(place);
  console_.DirectLineEnd();
}

}  // namespace vestralo
