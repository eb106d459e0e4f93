/*
 * Turns the coding check of a file's sampled bytes into a yes or no and keeps the finding for
 * later questions. The sample has to be filled before the confirmation, and a refusal prints its
 * reason as a line of the report.
 */
#include "fax/verify_gate.h"

#include <string_view>

#include "fax/header.h"

namespace vestralo {

namespace {

// What a file that is not confirmed prints, the reason after its colon.
constexpr std::string_view kNotAdopted = "2-D coded Fax, not adopted: ";

std::string_view NotAdoptedText(CodingCheck check) {
  switch (check) {
    case CodingCheck::TiffFile:
      return "2-D coded Fax, not adopted: TIFF file";
    case CodingCheck::OneDimensional:
      return "2-D coded Fax, not adopted: data is 1-D coded";
    case CodingCheck::DataInHeader:
      return "2-D coded Fax, not adopted: data starts inside the header";
    case CodingCheck::NoGroup3Data:
    case CodingCheck::Confirmed:
      break;
  }
  return "2-D coded Fax, not adopted: no Group 3 data found";
}

}  // namespace

VerifyGate::VerifyGate() { sample_.reserve(header::kSampledRange); }

// Cuts the shared prefix off by its length, so each text above has to begin with exactly the words
// of kNotAdopted.
std::string_view VerifyGate::Reason(CodingCheck check) {
  return NotAdoptedText(check).substr(kNotAdopted.size());
}

bool VerifyGate::Confirm(Report& report) {
  CodingCheck check = checker_.Check(sample_);
  last_check_ = check;
  if (check == CodingCheck::Confirmed) return true;
  report.Print("", Ending::LineEnd);
  report.Print(NotAdoptedText(check), Ending::LineEnd);
  return false;
}

}  // namespace vestralo
