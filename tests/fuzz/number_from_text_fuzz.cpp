// Reading a number from the start of a text: the days text and the header byte go through it.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/number_from_text.h"
#include "base/run_error.h"
#include "fuzz_check.h"

namespace {

// What a reading gives: the value's bits, or the error number it raised.
struct Reading {
  std::uint64_t bits = 0;
  int error = 0;
  bool operator==(const Reading&) const = default;
};

Reading Read(std::string_view text) {
  try {
    double value = vestralo::NumberFromText(text);
    FUZZ_CHECK(std::isfinite(value));
    return {std::bit_cast<std::uint64_t>(value), 0};
  } catch (const vestralo::RunError& error) {
    FUZZ_CHECK(error.number == 6 || error.number == 13);
    return {0, error.number};
  }
}

constexpr std::size_t kReadLimit = 128;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Reading reading = Read(text);

  // Leading blanks, tabs and line feeds are skipped, and at most 128 bytes after them count.
  FUZZ_CHECK(Read(" \t\n" + std::string(text)) == reading);
  std::size_t start = text.find_first_not_of(" \t\n");
  if (start != std::string_view::npos && text.size() - start > kReadLimit) {
    FUZZ_CHECK(Read(text.substr(0, start + kReadLimit)) == reading);
  }

  // One byte never raises: a digit reads as its value, anything else as +0.
  if (size == 1) {
    double digit = text[0] >= '0' && text[0] <= '9' ? text[0] - '0' : 0.0;
    FUZZ_CHECK(reading == Reading{std::bit_cast<std::uint64_t>(digit), 0});
  }
  return 0;
}
