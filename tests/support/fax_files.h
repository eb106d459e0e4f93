// What tests expect of fax files: the bytes of an adopted file, or of one adopted part-way.
#pragma once

#include <string>

namespace vestralo::test {

/// The file's bytes once adopted: byte 13 becomes 4 unless it is a digit from 2 to 9, byte 15
/// becomes 2 and byte 16 becomes 0 (1-based); a shorter file grows to 16 bytes.
inline std::string Adopted(std::string bytes) {
  if (bytes.size() < 16) bytes.resize(16, '\0');
  if (bytes[12] < '2' || bytes[12] > '9') bytes[12] = 4;
  bytes[14] = 2;
  bytes[15] = 0;
  return bytes;
}

/// The file's bytes when the adoption failed after `rewrites` of its three header writes (bytes
/// 13, 15 and 16, in that order), of a file long enough to need no growth.
inline std::string PartlyAdopted(std::string bytes, int rewrites) {
  const std::string adopted = Adopted(bytes);
  for (std::size_t at : {12, 14, 15}) {
    if (rewrites-- > 0) bytes[at] = adopted[at];
  }
  return bytes;
}

}  // namespace vestralo::test
