#include "run/run_control.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/code_place.h"
#include "run/exit_status.h"

namespace vestralo {

void RunControl::OnError() {
  handler_registered_ = true;
  error_number_ = 0;
}

void RunControl::EnterErrorReport(const RunError& error) {
  error_number_ = error.number;
  if (!failure_) failure_ = error;
  // An error is fatal with no handler registered, inside the handler, or once Finish has begun.
  // FatalPath throws, so in_handler_ is set only when this method returns.
  if (error.number >= kBreakMark || !handler_registered_ || in_handler_ || ending_) {
    FatalPath(error);
  }
  in_handler_ = true;
}

void RunControl::TakeBreak() {
  platform_.DiscardTypeAhead();
  error_number_ = kBreakMark;
  console_.WriteDirect("*Break*");
  throw RunEnded{};
}

void RunControl::EndSteps(int code) {
  EndOnBreak();
  error_number_ = 0;
  // Only the low byte is kept: 256 becomes 0.
  exit_code_ = code & 0xFF;
}

void RunControl::KeepGoingPast(const RunError& error) {
  if (first_kept_ == 0) first_kept_ = error.number;
  output_.Tell(error.path, std::string(ErrorMessage(error.number)) + " (error " +
                               std::to_string(error.number) + "); the run goes on");
}

int RunControl::Finish() {
  ending_ = true;
  while (!files_.channels.empty()) {
    try {
      files_.channels.CloseAllChannels();
    } catch (const RunError& error) {
      // A channel that fails to close is released all the same, so this ends.
      error_number_ = error.number;
      exit_code_ = kExitInternalFailure;
      if (!failure_) failure_ = error;
      WriteFatalMessage(error);
    }
  }
  if (failure_) {
    std::string words = std::string(ErrorMessage(failure_->number)) + " (error " +
                        std::to_string(failure_->number) + ")";
    if (!failure_->why.empty()) words += ": " + failure_->why;
    if (!failure_words_.empty()) words += ": " + failure_words_;
    output_.Tell(failure_->path, words);
  }
  // An error that the run went on past is its outcome, unless an internal failure ended it.
  if (first_kept_ != 0 && exit_code_ != kExitInternalFailure) exit_code_ = first_kept_;
  if (error_number_ != 0 && !console_.carries_records() && platform_.StdinIsTerminal() &&
      platform_.StdoutIsTerminal()) {
    console_.DirectLineEnd();
    console_.WriteDirect("Hit any key to return to system");
    console_.Flush();
    platform_.Pause();
    platform_.DiscardTypeAhead();
    platform_.WaitForKey();
    platform_.DiscardTypeAhead();
    console_.DirectLineEnd();
  }
  // After the prompt, so that the totals stand on a line of their own on a terminal.
  account_.WriteTotals();
  output_.End();
  return exit_code_;
}

void RunControl::FatalPath(const RunError& error) {
  exit_code_ = kExitInternalFailure;
  WriteFatalMessage(error);
  throw RunEnded{};
}

void RunControl::WriteFatalMessage(const RunError& error) {
  // An offset of 12345h prints as "0001:2345".
  std::uintptr_t offset = CodeOffset(error.place);
  char place[16];
  std::snprintf(place, sizeof place, "%04X:%04X", static_cast<unsigned>((offset >> 16) & 0xFFFF),
                static_cast<unsigned>(offset & 0xFFFF));
  console_.DirectLineEnd();
  console_.WriteDirect(ErrorMessage(error.number));
  console_.WriteDirect(" in line 0 of module VESTRALO at address ");
  console_.WriteDirect(place);
  console_.DirectLineEnd();
}

}  // namespace vestralo
