// Helpers of the T.4 tests: a bit writer for hand-made Group 3 data, and libtiff as the oracle
// (its encoder makes data, its decoder reads pixel rows from data wrapped as a TIFF).
#pragma once

#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "fax/t4/codes.h"
#include "fax/t4/decoder.h"

namespace vestralo::test {

/// A row of a bilevel image as its changing elements (see t4::DecodedLine::changes).
using Changes = std::vector<int>;

/// Bits written one after another, then packed into bytes in either bit order (the last byte
/// filled up with 0 bits).
class BitWriter {
 public:
  void Put(const char* bits) {
    for (const char* p = bits; *p != '\0'; ++p) bits_.push_back(*p == '1');
  }
  void PutZeros(int n) { bits_.insert(bits_.end(), static_cast<std::size_t>(n), false); }
  void Eol() { Put("000000000001"); }
  /// 0 bits up to the next byte boundary less 12, so that the next EOL ends on a byte boundary.
  void AlignEol() {
    while ((bits_.size() + 12) % 8 != 0) bits_.push_back(false);
  }
  /// A run with make-up codes as needed (several 2560 codes for runs above 2623).
  void Run(t4::Color color, int run) {
    while (run >= 2624) {
      Put(t4::ExtendedMakeupCodes().back().bits);
      run -= 2560;
    }
    if (run >= 1792) {
      Put(t4::ExtendedMakeupCodes()[static_cast<std::size_t>(run / 64 - 28)].bits);
      run %= 64;
    } else if (run >= 64) {
      Put(t4::MakeupCodes(color)[static_cast<std::size_t>(run / 64 - 1)].bits);
      run %= 64;
    }
    Put(t4::TerminatingCodes(color)[static_cast<std::size_t>(run)].bits);
  }
  /// A one-dimensional line of the given changing elements and width.
  void OneDimensionalLine(const Changes& changes, int width) {
    int at = 0;
    t4::Color color = t4::Color::White;
    for (const int change : changes) {
      Run(color, change - at);
      at = change;
      color = t4::Other(color);
    }
    Run(color, width - at);
  }
  /// A two-dimensional line identical to the line before it: one V0 per changing element, and
  /// one for the end of the line.
  void SameAsReference(const Changes& reference) {
    for (std::size_t i = 0; i <= reference.size(); ++i) Put("1");
  }
  std::size_t size() const { return bits_.size(); }

  std::vector<std::uint8_t> Bytes(t4::BitOrder order) const {
    std::vector<std::uint8_t> bytes((bits_.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits_.size(); ++i) {
      if (!bits_[i]) continue;
      const unsigned shift = order == t4::BitOrder::MsbFirst ? 7 - i % 8 : i % 8;
      bytes[i / 8] = static_cast<std::uint8_t>(bytes[i / 8] | (1U << shift));
    }
    return bytes;
  }

 private:
  std::vector<bool> bits_;
};

inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// A file name in the temporary directory that no other test uses; removed on destruction.
class TempPath {
 public:
  TempPath() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() / ("vestralo-t4-" + std::to_string(::getpid()) +
                                                      "-" + std::to_string(counter++) + ".tif");
  }
  ~TempPath() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  TempPath(const TempPath&) = delete;
  TempPath& operator=(const TempPath&) = delete;
  const char* c_str() const { return path_.c_str(); }

 private:
  std::filesystem::path path_;
};

/// How libtiff codes a Group 3 strip.
struct G3Options {
  bool two_dimensional = false;
  bool fill = false;  // byte-aligned end-of-line codes
  t4::BitOrder order = t4::BitOrder::MsbFirst;
  float y_resolution = 196;  // libtiff takes K = 2 up to 150 lines per inch, else 4
};

inline std::vector<std::uint8_t> PackRow(const Changes& changes, int width) {
  std::vector<std::uint8_t> row(static_cast<std::size_t>((width + 7) / 8), 0);
  bool black = false;
  std::size_t next = 0;
  for (int x = 0; x < width; ++x) {
    while (next < changes.size() && changes[next] == x) {
      black = !black;
      ++next;
    }
    if (black) row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80U >> (x % 8));
  }
  return row;
}

inline Changes UnpackRow(const std::vector<std::uint8_t>& row, int width) {
  Changes changes;
  bool black = false;
  for (int x = 0; x < width; ++x) {
    const bool pel = (row[static_cast<std::size_t>(x / 8)] & (0x80U >> (x % 8))) != 0;
    if (pel != black) {
      changes.push_back(x);
      black = pel;
    }
  }
  return changes;
}

inline void SetFaxTags(TIFF* tiff, int width, int rows, const G3Options& options) {
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(rows));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(rows));
  TIFFSetField(tiff, TIFFTAG_FILLORDER,
               options.order == t4::BitOrder::MsbFirst ? FILLORDER_MSB2LSB : FILLORDER_LSB2MSB);
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 204.0F);
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, options.y_resolution);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
  TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS,
               static_cast<std::uint32_t>((options.two_dimensional ? GROUP3OPT_2DENCODING : 0) |
                                          (options.fill ? GROUP3OPT_FILLBITS : 0)));
}

/// libtiff's Group 3 coding of the rows: the bytes of the one strip.
inline std::vector<std::uint8_t> LibtiffEncode(const std::vector<Changes>& rows, int width,
                                               const G3Options& options) {
  TempPath path;
  TIFF* out = TIFFOpen(path.c_str(), "w");
  if (out == nullptr) throw std::runtime_error("TIFFOpen for writing failed");
  SetFaxTags(out, width, static_cast<int>(rows.size()), options);
  for (std::size_t y = 0; y < rows.size(); ++y) {
    std::vector<std::uint8_t> row = PackRow(rows[y], width);
    if (TIFFWriteScanline(out, row.data(), static_cast<std::uint32_t>(y), 0) != 1) {
      TIFFClose(out);
      throw std::runtime_error("TIFFWriteScanline failed");
    }
  }
  TIFFClose(out);
  TIFF* in = TIFFOpen(path.c_str(), "r");
  if (in == nullptr) throw std::runtime_error("TIFFOpen for reading failed");
  const tmsize_t size = TIFFRawStripSize(in, 0);
  std::vector<std::uint8_t> strip(static_cast<std::size_t>(size));
  const tmsize_t got = TIFFReadRawStrip(in, 0, strip.data(), size);
  TIFFClose(in);
  if (got != size) throw std::runtime_error("TIFFReadRawStrip failed");
  return strip;
}

/// libtiff's decoding of `rows` rows of Group 3 data, wrapped as the one strip of a TIFF.
inline std::vector<Changes> LibtiffDecode(const std::vector<std::uint8_t>& data, int width,
                                          int rows, const G3Options& options) {
  TempPath path;
  TIFF* out = TIFFOpen(path.c_str(), "w");
  if (out == nullptr) throw std::runtime_error("TIFFOpen for writing failed");
  SetFaxTags(out, width, rows, options);
  std::vector<std::uint8_t> copy = data;
  if (TIFFWriteRawStrip(out, 0, copy.data(), static_cast<tmsize_t>(copy.size())) < 0) {
    TIFFClose(out);
    throw std::runtime_error("TIFFWriteRawStrip failed");
  }
  TIFFClose(out);
  TIFF* in = TIFFOpen(path.c_str(), "r");
  if (in == nullptr) throw std::runtime_error("TIFFOpen for reading failed");
  std::vector<Changes> decoded;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(in)));
  for (int y = 0; y < rows; ++y) {
    if (TIFFReadScanline(in, row.data(), static_cast<std::uint32_t>(y), 0) != 1) break;
    decoded.push_back(UnpackRow(row, width));
  }
  TIFFClose(in);
  return decoded;
}

/// The lines of one reading, as the decoder under test sees them.
inline std::vector<t4::DecodedLine> ReadAll(std::span<const std::uint8_t> data, t4::BitOrder order,
                                            t4::Coding coding,
                                            std::vector<Changes>* good_rows = nullptr) {
  std::vector<t4::DecodedLine> lines;
  const t4::BitSource bits(data, order);
  t4::ReadLines(bits, coding, [&](const t4::DecodedLine& line) {
    lines.push_back(line);
    lines.back().changes = {};
    if (good_rows != nullptr && line.good) {
      good_rows->emplace_back(line.changes.begin(), line.changes.end());
    }
  });
  return lines;
}

/// Keeps libtiff's warnings and errors about deliberately odd data off the test output.
inline void QuietLibtiff() {
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
}

}  // namespace vestralo::test
