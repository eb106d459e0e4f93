#include "fax/journal.h"

#include <zlib.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "base/run_error.h"

namespace vestralo {

namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

std::string Hex(std::uint64_t value, int digits) {
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[i] = kHexDigits[value & 0xF];
  return text;
}

std::uint32_t Checksum(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

template <typename Number>
bool ReadNumber(std::string_view text, Number& value, int base = 10) {
  if (text.empty() || text.front() == '+') return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// Takes "name=" off the front of the field; false when the field is not that one.
bool TakeName(std::string_view& field, std::string_view name) {
  if (!field.starts_with(name) || field.size() <= name.size() || field[name.size()] != '=') {
    return false;
  }
  field.remove_prefix(name.size() + 1);
  return true;
}

std::string OpenProblem(Platform& platform, int error) {
  switch (platform.KindOf(error)) {
    case HostErrorKind::IsALink:
      return "the journal is a symbolic link";
    case HostErrorKind::IsADirectory:
      return "the journal is a directory";
    case HostErrorKind::Locked:
      return "the journal is in use by another run or undo";
    case HostErrorKind::AccessRefused:
      return "the journal is not a regular file or cannot be opened: " + platform.ErrorWords(error);
    default:
      return "the journal cannot be opened: " + platform.ErrorWords(error);
  }
}

// Reads `length` bytes at the offset into `bytes`; 0 or an errno.
int ReadExactly(Platform& platform, int handle, std::int64_t offset, std::size_t length,
                std::string& bytes) {
  bytes.assign(length, '\0');
  std::size_t moved = 0;
  int error = platform.ReadAt(handle, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()},
                              offset, moved);
  if (error == 0 && moved != length) error = EIO;
  return error;
}

}  // namespace

std::string EscapePath(std::string_view path) {
  std::string text;
  text.reserve(path.size());
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    if (byte > ' ' && byte < 0x7F && byte != '%') {
      text += c;
    } else {
      text += '%';
      text += Hex(byte, 2);
    }
  }
  return text;
}

std::optional<std::string> UnescapePath(std::string_view text) {
  std::string path;
  path.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte <= ' ' || byte >= 0x7F) return std::nullopt;
    if (byte != '%') {
      path += text[i];
      continue;
    }
    unsigned value = 0;
    if (i + 2 >= text.size() || !ReadNumber(text.substr(i + 1, 2), value, 16)) {
      return std::nullopt;
    }
    path += static_cast<char>(value);
    i += 2;
  }
  return path;
}

std::string FormatJournalLine(const JournalEntry& entry) {
  const FileFacts& before = entry.before;
  char mtime[48];
  std::snprintf(mtime, sizeof mtime, "%lld.%09lld", static_cast<long long>(before.mtime_seconds),
                static_cast<long long>(before.mtime_nanos));
  std::string line = "adopt dev=" + std::to_string(before.device) +
                     " ino=" + std::to_string(before.inode) +
                     " size=" + std::to_string(before.size) + " mtime=" + mtime + " bytes=";
  for (std::size_t i = 0; i < entry.bytes.size(); ++i) {
    const RecordedByte& recorded = entry.bytes[i];
    if (i > 0) line += ',';
    line += std::to_string(recorded.position) + ':' + Hex(recorded.old_byte, 2) + '>' +
            Hex(recorded.new_byte, 2);
  }
  line += " path=" + EscapePath(entry.host_path);
  line += " crc=" + Hex(Checksum(line), 8) + '\n';
  return line;
}

std::optional<JournalEntry> ParseJournalLine(std::string_view line) {
  constexpr std::string_view kCrc = " crc=";
  std::size_t crc_at = line.rfind(kCrc);
  std::uint32_t crc = 0;
  if (crc_at == std::string_view::npos || line.size() != crc_at + kCrc.size() + 8 ||
      !ReadNumber(line.substr(crc_at + kCrc.size()), crc, 16) ||
      crc != Checksum(line.substr(0, crc_at))) {
    return std::nullopt;
  }
  std::vector<std::string_view> fields;
  for (std::string_view rest = line.substr(0, crc_at);;) {
    std::size_t blank = rest.find(' ');
    fields.push_back(rest.substr(0, blank));
    if (blank == std::string_view::npos) break;
    rest.remove_prefix(blank + 1);
  }
  if (fields.size() != 7 || fields[0] != "adopt") return std::nullopt;
  JournalEntry entry;
  FileFacts& before = entry.before;
  before.regular = true;
  std::string_view mtime = fields[4];
  std::size_t point = 0;
  if (!TakeName(fields[1], "dev") || !ReadNumber(fields[1], before.device) ||
      !TakeName(fields[2], "ino") || !ReadNumber(fields[2], before.inode) ||
      !TakeName(fields[3], "size") || !ReadNumber(fields[3], before.size) || before.size < 0 ||
      !TakeName(mtime, "mtime") || (point = mtime.find('.')) == std::string_view::npos ||
      mtime.size() != point + 10 || !ReadNumber(mtime.substr(0, point), before.mtime_seconds) ||
      !ReadNumber(mtime.substr(point + 1), before.mtime_nanos) || before.mtime_nanos < 0 ||
      !TakeName(fields[5], "bytes") || !TakeName(fields[6], "path")) {
    return std::nullopt;
  }
  for (std::string_view rest = fields[5]; !rest.empty();) {
    std::size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    std::size_t colon = item.find(':');
    RecordedByte recorded;
    if (colon == std::string_view::npos || item.size() != colon + 6 || item[colon + 3] != '>' ||
        !ReadNumber(item.substr(0, colon), recorded.position) || recorded.position < 1 ||
        !ReadNumber(item.substr(colon + 1, 2), recorded.old_byte, 16) ||
        !ReadNumber(item.substr(colon + 4, 2), recorded.new_byte, 16)) {
      return std::nullopt;
    }
    entry.bytes.push_back(recorded);
  }
  std::optional<std::string> path = UnescapePath(fields[6]);
  if (entry.bytes.empty() || !path || !path->starts_with('/')) return std::nullopt;
  entry.host_path = std::move(*path);
  return entry;
}

std::optional<Journal> Journal::Open(Platform& platform, const std::string& path,
                                     std::string& problem) {
  int handle;
  if (int error = platform.OpenJournal(path, handle)) {
    problem = OpenProblem(platform, error);
    return std::nullopt;
  }
  Journal journal(platform, path, handle, {});
  if (int error = platform.Facts(handle, journal.facts_)) {
    problem = "the journal cannot be read: " + platform.ErrorWords(error);
    return std::nullopt;
  }
  if (!journal.facts_.regular) {
    problem = "the journal is not a regular file";
    return std::nullopt;
  }
  int error = 0;
  if (journal.facts_.size == 0) {
    error = platform.AppendDurably(handle, kJournalHeader);
  } else {
    std::string start;
    std::string last;
    if (journal.facts_.size >= static_cast<std::int64_t>(kJournalHeader.size())) {
      error = ReadExactly(platform, handle, 0, kJournalHeader.size(), start);
    }
    if (error == 0 && start != kJournalHeader) {
      problem = "this is not a vestralo journal; it was left as it is";
      return std::nullopt;
    }
    if (error == 0) error = ReadExactly(platform, handle, journal.facts_.size - 1, 1, last);
    if (error == 0 && last != "\n") error = platform.AppendDurably(handle, "\n");
  }
  if (error != 0) {
    problem = "the journal cannot be used: " + platform.ErrorWords(error);
    return std::nullopt;
  }
  return journal;
}

Journal::~Journal() {
  if (handle_ >= 0) platform_.Close(handle_);
}

Journal::Journal(Journal&& other) noexcept
    : platform_(other.platform_),
      path_(std::move(other.path_)),
      handle_(other.handle_),
      facts_(other.facts_) {
  other.handle_ = -1;
}

bool Journal::Holds(const FoundFile& file) const {
  FileFacts facts;
  return !file.host_path.empty() && platform_.FactsOfPath(file.host_path, facts) == 0 &&
         facts.device == facts_.device && facts.inode == facts_.inode;
}

void Journal::Record(ChannelTable& channels, int channel, std::span<const Rewrite> rewrites) {
  JournalEntry entry{channels.HostPath(channel), channels.Facts(channel), {}};
  for (const Rewrite& rewrite : rewrites) {
    entry.bytes.push_back(
        {rewrite.position, channels.ReadByte(channel, rewrite.position), rewrite.byte});
  }
  if (int error = platform_.AppendDurably(handle_, FormatJournalLine(entry))) {
    RaiseError(*platform_.ErrorNumberOf(error, HostCall::Write), path_);
  }
}

std::optional<JournalContents> ReadJournal(Platform& platform, const std::string& path,
                                           std::string& problem) {
  int handle;
  FileFacts opened;
  if (int error = platform.Open(kWorkingDirectory, path, Access::ReadOnly, handle, opened)) {
    problem = OpenProblem(platform, error);
    return std::nullopt;
  }
  FileFacts facts;
  std::string bytes;
  int error = platform.Facts(handle, facts);
  if (error == 0)
    error = ReadExactly(platform, handle, 0, static_cast<std::size_t>(facts.size), bytes);
  platform.Close(handle);
  if (error != 0) {
    problem = "the journal cannot be read: " + platform.ErrorWords(error);
    return std::nullopt;
  }
  if (!std::string_view(bytes).starts_with(kJournalHeader)) {
    problem = "this is not a vestralo journal; nothing was undone";
    return std::nullopt;
  }
  JournalContents contents;
  std::string_view rest = std::string_view(bytes).substr(kJournalHeader.size());
  for (std::size_t number = 2; !rest.empty(); ++number) {
    std::size_t end = rest.find('\n');
    std::optional<JournalEntry> entry =
        end == std::string_view::npos ? std::nullopt : ParseJournalLine(rest.substr(0, end));
    if (entry) {
      contents.entries.push_back(std::move(*entry));
    } else {
      contents.broken_lines.push_back(number);
    }
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return contents;
}

}  // namespace vestralo
