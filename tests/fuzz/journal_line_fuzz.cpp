// The journal's line form: every entry comes back from its line, and nothing but a line in the
// one form that is written reads, whatever its check sum.
//
// The first input byte chooses the mode. 0: the rest is a line, taken as it is. 1: the rest is
// the body of a line, given the check sum that matches it, so that only the form can refuse it.
// 2 and up: the rest makes a line of the kind that the byte's remainder by 4 picks (2 "adopt",
// 3 "after", 0 "undo", 1 "undone"), which must read back as it, and must not read when cut or
// when one of its bytes is changed.

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "fax/journal_line.h"
#include "fuzz_check.h"

namespace {

using vestralo::AfterWrites;
using vestralo::JournalEntry;
using vestralo::JournalLine;

std::string LineOf(const JournalLine& line) {
  std::string text;
  std::visit([&text](const auto& parsed) { vestralo::AppendJournalLine(parsed, text); }, line);
  return text;
}

// A line that reads is one that is written: formatting what it reads gives it back exactly,
// and it holds nothing outside blank to "~".
void CheckReadsOnlyAsWritten(std::string_view line) {
  std::optional<JournalLine> parsed = vestralo::ParseJournalLine(line);
  if (!parsed) return;
  FUZZ_CHECK(LineOf(*parsed) == std::string(line) + "\n");
  for (char c : line) FUZZ_CHECK(c >= ' ' && c < 0x7F);
  if (const auto* entry = std::get_if<JournalEntry>(&*parsed)) {
    FUZZ_CHECK(!entry->host_path.empty());
    FUZZ_CHECK(entry->host_path.find('\0') == std::string::npos);
    FUZZ_CHECK(!entry->bytes.empty() && entry->size >= 0);
  }
}

// Takes the input's bytes from the front, as numbers of any width; zeros once it runs out.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  template <typename Number>
  Number Take() {
    Number value{};
    std::size_t width = std::min(sizeof value, size_);
    std::memcpy(&value, data_, width);
    data_ += width;
    size_ -= width;
    return value;
  }
  std::string Rest() { return {reinterpret_cast<const char*>(data_), size_}; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

vestralo::FileTime TimeOf(Bytes& bytes) {
  auto seconds = bytes.Take<std::int64_t>();
  auto nanos = static_cast<std::int64_t>(bytes.Take<std::uint32_t>() % 1000000000);
  return {seconds, nanos};
}

JournalLine MakeLine(std::uint8_t kind, Bytes& bytes) {
  auto device = bytes.Take<std::uint64_t>();
  auto inode = bytes.Take<std::uint64_t>();
  if (kind == 0) return vestralo::UndoStarted{device, TimeOf(bytes)};
  if (kind == 1) return vestralo::UndoWrote{device, TimeOf(bytes)};
  if (kind == 3) return AfterWrites{device, inode, TimeOf(bytes)};
  JournalEntry entry;
  entry.device = device;
  entry.inode = inode;
  entry.size = bytes.Take<std::int64_t>() & INT64_MAX;
  entry.mtime = TimeOf(bytes);
  std::size_t count = 1 + bytes.Take<std::uint8_t>() % vestralo::RecordedBytes::kMost;
  for (std::size_t i = 0; i < count; ++i) {
    std::int32_t position = (bytes.Take<std::int32_t>() & INT32_MAX) | 1;
    auto old_byte = bytes.Take<std::uint8_t>();
    auto new_byte = bytes.Take<std::uint8_t>();
    entry.bytes.Add({position, old_byte, new_byte});
  }
  // A host path holds no NUL.
  entry.host_path = "/" + bytes.Rest();
  std::erase(entry.host_path, '\0');
  return entry;
}

void CheckComesBack(const JournalLine& line, std::size_t pick) {
  std::string text = LineOf(line);
  FUZZ_CHECK(text.ends_with('\n') && text.find('\n') == text.size() - 1);
  text.pop_back();
  std::optional<JournalLine> parsed = vestralo::ParseJournalLine(text);
  FUZZ_CHECK(parsed && *parsed == line);
  std::size_t at = pick % text.size();
  FUZZ_CHECK(!vestralo::ParseJournalLine(std::string_view(text).substr(0, at)));
  std::string changed = text;
  changed[at] = static_cast<char>(changed[at] ^ (1 + pick / text.size() % 255));
  FUZZ_CHECK(!vestralo::ParseJournalLine(changed));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint8_t mode = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (mode == 0) {
    CheckReadsOnlyAsWritten(rest);
  } else if (mode == 1) {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X",
                  static_cast<unsigned>(crc32(0, reinterpret_cast<const Bytef*>(rest.data()),
                                              static_cast<uInt>(rest.size()))));
    CheckReadsOnlyAsWritten(std::string(rest) + " crc=" + crc);
  } else {
    Bytes bytes(data + 1, size - 1);
    auto pick = bytes.Take<std::uint16_t>();
    CheckComesBack(MakeLine(mode % 4, bytes), pick);
  }
  return 0;
}
