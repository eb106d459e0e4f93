// The check of --verify over arbitrary sampled bytes: the answer's reasons, and where the data
// starts when a reading stands.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

#include "fax/t4/coding_check.h"
#include "fuzz_check.h"

namespace {

using vestralo::CodingCheck;

// No offset into a sample can equal this value, so finding it afterwards means that no start was
// stored.
constexpr std::size_t kUnset = std::numeric_limits<std::size_t>::max();

// The length test has to come first, as memcmp reads four bytes. Both signatures contain a zero
// byte, which rules out a string comparison.
bool HasTiffSignature(std::span<const std::uint8_t> sample) {
  return sample.size() >= 4 && (std::memcmp(sample.data(), "II*\0", 4) == 0 ||
                                std::memcmp(sample.data(), "MM\0*", 4) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> sample(data, size);
  std::size_t start = kUnset;
  CodingCheck answer = vestralo::CheckCoding(sample, &start);

  FUZZ_CHECK((answer == CodingCheck::TiffFile) == HasTiffSignature(sample));
  bool reading = answer == CodingCheck::OneDimensional || answer == CodingCheck::DataInHeader ||
                 answer == CodingCheck::Confirmed;
  if (reading) {
    // The bound is strict, so an empty input, where it is 0, can never pass as a reading.
    FUZZ_CHECK(start < std::min(size, vestralo::kCodingCheckSampleLimit));
  } else {
    FUZZ_CHECK(start == kUnset);
  }
  // These two answers divide at kFirstDataOffset; a OneDimensional start is held only to the bound
  // above.
  if (answer == CodingCheck::DataInHeader) FUZZ_CHECK(start < vestralo::kFirstDataOffset);
  if (answer == CodingCheck::Confirmed) FUZZ_CHECK(start >= vestralo::kFirstDataOffset);

  // Bytes past the sample limit are not looked at.
  if (size > vestralo::kCodingCheckSampleLimit) {
    // A fresh marker makes the shortened sample prove its own start instead of inheriting the
    // first one.
    std::size_t cut_start = kUnset;
    FUZZ_CHECK(vestralo::CheckCoding(sample.first(vestralo::kCodingCheckSampleLimit), &cut_start) ==
                   answer &&
               cut_start == start);
  }
  return 0;
}
