// What the fax steps reach the run through: the report's console, the break check and the
// file services. The run implements it; the steps know nothing of the run beyond it.
#pragma once

#include <string>
#include <string_view>

namespace vestralo {

struct FileServices;

enum class Ending { LineEnd, SameLine };

/// Every call takes a pending break request first, unless a `BreakShield` is held: the run
/// then ends with "*Break*" right after what stands on the line, so a break is taken before a
/// print or a file call, never inside one.
class Report {
 public:
  /// Prints the text as one item: a line end first when the item does not fit on a line that
  /// already holds something, then its bytes, then a line end for `LineEnd`.
  virtual void Print(std::string_view text, Ending ending) = 0;
  /// The file services, for one call, unless a pending break request ends the run first.
  virtual FileServices& FilesOrBreak() = 0;
  /// The check at the end of a step that ends with no print: a pending break request ends the
  /// run.
  virtual void EndOnBreak() = 0;
  /// Words that say why the error about to be raised was raised; its line on standard error
  /// ends with them.
  virtual void ExplainFailure(std::string words) = 0;

  /// While one is held, a break request waits: the header rewrite is never split.
  class BreakShield {
   public:
    explicit BreakShield(Report& report) : report_(report) { report_.HoldBreaks(); }
    ~BreakShield() { report_.ReleaseBreaks(); }
    BreakShield(const BreakShield&) = delete;
    BreakShield& operator=(const BreakShield&) = delete;

   private:
    Report& report_;
  };

 protected:
  ~Report() = default;

 private:
  virtual void HoldBreaks() = 0;
  virtual void ReleaseBreaks() = 0;
};

}  // namespace vestralo
