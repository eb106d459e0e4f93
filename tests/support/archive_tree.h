// A small fax archive for the tests of whole-tree runs: a tree with the names and the files
// that a walk must get right.
#pragma once

#include <filesystem>
#include <string>

namespace vestralo::test {

inline const std::string kArchiveToAdopt(40, 'x');
inline const std::string kArchiveMarked = std::string(14, 'm') + "\x02";
inline const std::string kArchiveNotCoded(40, '\0');
/// Long, with blanks, so that its summary line's pattern item does not fit after " Checking ".
inline const std::string kArchiveLongName = "Faxes of the first quarter, " + std::string(60, 'q');
/// Bytes from 80h up that are not UTF-8 (81h, E9h), and UTF-8 that is.
inline const std::string kArchiveHighName = "\x81\xE9t\xE9 caf\xC3\xA9";

/// Writes the file, making the directories on its path first.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

/// The archive, all its files 40 bytes long: in the root A.FAX to adopt and M.FAX marked;
/// 2026/JAN/B.FAX to adopt and Z.FAX not 2-D coded; 2026/FEB empty, and 2026 itself without a
/// file; L.FAX to adopt in a directory of the long name above; Q.FAX, R.FAX (read-only) and
/// S.FAX in RO, all to adopt; O.FAX to adopt in "old", dated 2001-01-01; H.FAX in a directory
/// of the high-byte name above; LINK, a link to 2026, and OUT, a link to `outside`, which gets
/// X.FAX to adopt.
void MakeArchive(const std::filesystem::path& root, const std::filesystem::path& outside);

}  // namespace vestralo::test
