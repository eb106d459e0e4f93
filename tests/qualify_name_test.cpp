/*
 * Checks how a typed file name becomes a full text of drive, directory and name, by calling
 * QualifyName, DriveOf and DosDirectory directly. Tables of cases feed three parameterized bodies:
 * one compares the text and wildcard flag of an accepted name, the other two the error number of a
 * refused one, which ErrorOf turns from a thrown RunError into an int. The working directory goes
 * in by pointer, with null for none at hand. Single tests then cover the drive letter, the length
 * limit and the conversion of a host path to the backslash form used for that directory.
 */
#include "files/qualify_name.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/run_error.h"
#include "support/case_name.h"

namespace vestralo {
namespace {

// The limit is inclusive: a result of 4095 bytes passes and one of 4096 is refused.
constexpr std::size_t kHostLimit = 4095;
// Drives count from 1 for A, as DriveOf returns them, which makes C 3.
constexpr int kDriveC = 3;

// The error number the qualification raises, 0 when it raises none.
int ErrorOf(std::string_view text, const std::string* current, std::size_t limit = kHostLimit) {
  // The qualified name is dropped here, since callers want just the error. An exception of another
  // type is not caught and fails the test.
  try {
    QualifyName(text, kDriveC, current, limit);
  } catch (const RunError& error) {
    return error.number;
  }
  return 0;
}

struct QualifyCase {
  std::string text;
  std::string current;  // the working directory in its "\dir\dir" form
  std::string qualified;
  bool wildcard;
};

// The case as the test list and failure messages show it.
void PrintTo(const QualifyCase& c, std::ostream* out) {
  *out << test::Quoted(c.text) << " in " << test::Quoted(c.current);
}

// The suites below share this one body; a new group of accepted names needs a table, not another
// test.
class QualifyNameTable : public testing::TestWithParam<QualifyCase> {};

TEST_P(QualifyNameTable, BuildsTheFullPath) {
  const QualifyCase& c = GetParam();
  // The drive is given as a number and the directory is never null here, even for a rooted text
  // that makes no use of it.
  QualifiedName qualified = QualifyName(c.text, kDriveC, &c.current, kHostLimit);
  // The comparison is byte for byte, so it also pins which separators stay "/" and which bytes
  // keep their case.
  EXPECT_EQ(qualified.text, c.qualified) << '"' << c.text << '"';
  EXPECT_EQ(qualified.wildcard, c.wildcard) << '"' << c.text << '"';
}

// A relative text goes behind the directory: "X.FAX" in "\FAX" gives "C:" + "\FAX" + "\" +
// "X.FAX". The root directory already ends in its backslash and gets no second one. Typed slashes
// stay as typed, so "/in/x.fax" becomes "C:/IN/X.FAX". An empty text or a bare "C:" yields the
// directory with a closing backslash.
INSTANTIATE_TEST_SUITE_P(
    DriveAndDirectory, QualifyNameTable,
    testing::Values(QualifyCase{"X.FAX", "\\FAX", "C:\\FAX\\X.FAX", false},
                    QualifyCase{"x.fax", "\\", "C:\\X.FAX", false},
                    QualifyCase{"C:X.FAX", "\\FAX", "C:\\FAX\\X.FAX", false},
                    QualifyCase{"c:x.fax", "\\FAX", "C:\\FAX\\X.FAX", false},
                    QualifyCase{"C:\\X.FAX", "\\FAX", "C:\\X.FAX", false},
                    QualifyCase{"C:/X.FAX", "\\FAX", "C:/X.FAX", false},
                    QualifyCase{"\\IN\\X.FAX", "\\FAX", "C:\\IN\\X.FAX", false},
                    QualifyCase{"/in/x.fax", "\\FAX", "C:/IN/X.FAX", false},
                    QualifyCase{"", "\\FAX", "C:\\FAX\\", false},
                    QualifyCase{"C:", "\\FAX", "C:\\FAX\\", false},
                    QualifyCase{"C:", "\\", "C:\\", false},
                    QualifyCase{"\\", "\\FAX", "C:\\", false},
                    // The working directory keeps its bytes: no raising, no 8.3 cut.
                    QualifyCase{"a.fax", "\\work\\Long Directory.name",
                                "C:\\work\\Long Directory.name\\A.FAX", false},
                    QualifyCase{"a.fax", "\\d\xc3\xa9j\xc3\xa0", "C:\\d\xc3\xa9j\xc3\xa0\\A.FAX",
                                false},
                    QualifyCase{"in/out\\x", "\\", "C:\\IN/OUT\\X", false}),
    [](const auto& info) { return test::CaseName(info.index, info.param.text); });

// a-z are raised; every other accepted byte, the blank and bytes from 80h up, is copied.
INSTANTIATE_TEST_SUITE_P(
    Characters, QualifyNameTable,
    testing::Values(QualifyCase{"a b.fax", "\\", "C:\\A B.FAX", false},
                    QualifyCase{"\x82\xe1.fax", "\\", "C:\\\x82\xe1.FAX", false},
                    QualifyCase{"!#$%&'().-_@", "\\", "C:\\!#$%&'().-_@", false},
                    QualifyCase{"{}~^`\x7f", "\\", "C:\\{}~^`\x7f", false}),
    [](const auto& info) { return test::CaseName(info.index, info.param.text); });

// "." drops out and ".." takes the component before it along, be it typed or from the directory:
// "..\X.FAX" in "\FAX\IN" loses IN and gives "C:\FAX\X.FAX". When the text ends in a dot
// component, the separator before it stays, as in "C:\A\" for "A\.". In "*\.." the wildcard goes
// with its component, so none is reported.
INSTANTIATE_TEST_SUITE_P(
    DotComponents, QualifyNameTable,
    testing::Values(
        QualifyCase{".", "\\FAX", "C:\\FAX\\", false}, QualifyCase{"..", "\\FAX", "C:\\", false},
        QualifyCase{"..\\X.FAX", "\\FAX\\IN", "C:\\FAX\\X.FAX", false},
        QualifyCase{"../x.fax", "\\work\\main", "C:\\work\\X.FAX", false},
        QualifyCase{".\\X.FAX", "\\FAX", "C:\\FAX\\X.FAX", false},
        QualifyCase{"A\\.\\B", "\\", "C:\\A\\B", false},
        QualifyCase{"A\\..\\B", "\\", "C:\\B", false}, QualifyCase{"A/../B", "\\", "C:\\B", false},
        QualifyCase{"A\\B\\..\\..\\C", "\\", "C:\\C", false},
        QualifyCase{"\\A\\..", "\\FAX", "C:\\", false}, QualifyCase{"A\\.", "\\", "C:\\A\\", false},
        QualifyCase{"*\\..", "\\", "C:\\", false}),
    [](const auto& info) { return test::CaseName(info.index, info.param.text); });

// The name before the point holds 8 bytes; a 9th starts the extension, which holds 3.
INSTANTIATE_TEST_SUITE_P(
    ShortForm, QualifyNameTable,
    testing::Values(QualifyCase{"ABCDEFGHIJ", "\\", "C:\\ABCDEFGH.IJ", false},
                    QualifyCase{"abcdefghijklm", "\\", "C:\\ABCDEFGH.IJK", false},
                    QualifyCase{"ABCDEFGH.FAX", "\\", "C:\\ABCDEFGH.FAX", false},
                    QualifyCase{"A.FAXES", "\\", "C:\\A.FAX", false},
                    QualifyCase{"LONGDIRECTORY\\X.FAX", "\\", "C:\\LONGDIRE.CTO\\X.FAX", false},
                    QualifyCase{"A.", "\\", "C:\\A.", false},
                    QualifyCase{"ABCDEFGHI", "\\", "C:\\ABCDEFGH.I", false}),
    [](const auto& info) { return test::CaseName(info.index, info.param.text); });

// Only the last component's wildcard is reported.
INSTANTIATE_TEST_SUITE_P(Wildcards, QualifyNameTable,
                         testing::Values(QualifyCase{"*.fax", "\\", "C:\\*.FAX", true},
                                         QualifyCase{"A?.FAX", "\\", "C:\\A?.FAX", true},
                                         QualifyCase{"A.FA?", "\\", "C:\\A.FA?", true},
                                         QualifyCase{"*\\A.FAX", "\\", "C:\\*\\A.FAX", false},
                                         QualifyCase{"IN\\*.*", "\\", "C:\\IN\\*.*", true},
                                         QualifyCase{"IN\\*\\", "\\", "C:\\IN\\*\\", false},
                                         QualifyCase{"ABCDEFGH*", "\\", "C:\\ABCDEFGH.*", true}),
                         [](const auto& info) {
                           // GoogleTest requires names that are unique within a suite and hold
                           // just letters, digits and underscores, so the raw text could not serve
                           // by itself.
                           return test::CaseName(info.index, info.param.text);
                         });

struct RefusedCase {
  std::string text;
  int error;
};

// The case as the test list and failure messages show it.
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << test::Quoted(c.text); }

// A fixture of its own, because a parameterized fixture is bound to one parameter type.
class QualifyNameErrors : public testing::TestWithParam<RefusedCase> {};

TEST_P(QualifyNameErrors, RaisesTheError) {
  // One level deep on purpose: a single ".." still fits, and a second one climbs past the root.
  std::string current = "\\FAX";
  EXPECT_EQ(ErrorOf(GetParam().text, &current), GetParam().error) << '"' << GetParam().text << '"';
}

// A ":" anywhere but second is a refused character.
INSTANTIATE_TEST_SUITE_P(Colons, QualifyNameErrors,
                         testing::Values(RefusedCase{"CC:X", 64}, RefusedCase{"C:X:", 64},
                                         RefusedCase{":", 64}),
                         [](const auto& info) {
                           return test::CaseName(info.index, info.param.text);
                         });

INSTANTIATE_TEST_SUITE_P(
    BadComponents, QualifyNameErrors,
    testing::Values(RefusedCase{"\\..", 64}, RefusedCase{"C:\\..\\X", 64},
                    RefusedCase{"..\\..", 64}, RefusedCase{"A\\..\\..\\..", 64},
                    RefusedCase{"...", 64}, RefusedCase{".A", 64}, RefusedCase{"..A", 64},
                    RefusedCase{".FAX", 64}, RefusedCase{"A\\.B\\C", 64}, RefusedCase{"A.B.C", 64},
                    RefusedCase{"A..B", 64}, RefusedCase{"ABCDEFGHIJ.FAX", 64},
                    RefusedCase{"ABCDEFGHI.", 64},
                    // The search refuses A.FAX/D=1: the slash separates and D=1 holds "=".
                    RefusedCase{"A.FAX/D=1", 64}),
    [](const auto& info) { return test::CaseName(info.index, info.param.text); });

class RefusedCharacters : public testing::TestWithParam<char> {};

TEST_P(RefusedCharacters, RaiseBadFileName) {
  std::string current = "\\FAX";
  // Two letters come before the byte so that ":" lands third, where it cannot be read as the end
  // of a drive part. Appending a char also keeps a zero byte, which a C string would end at.
  std::string text = std::string("XA") + GetParam() + "B.FAX";
  // The cast prints the byte as a number; control bytes would be unreadable in the message.
  EXPECT_EQ(ErrorOf(text, &current), 64) << "byte " << static_cast<int>(GetParam());
  // The same byte in a directory component must be refused as well, not just in the last one.
  EXPECT_EQ(ErrorOf("\\DIR" + std::string(1, GetParam()) + "\\X", &current), 64);
}

// The separators, the point and the wildcards "*" and "?" are left out, since the tables above
// accept them.
INSTANTIATE_TEST_SUITE_P(Punctuation, RefusedCharacters,
                         testing::Values('"', '+', ',', ':', ';', '<', '=', '>', '[', ']', '|'),
                         [](const auto& info) {
                           return test::CaseName(info.index, std::string(1, info.param));
                         });
// Samples from both ends of the range 00h to 1Fh; the blank, 20h, is the first byte accepted after
// it.
INSTANTIATE_TEST_SUITE_P(ControlBytes, RefusedCharacters,
                         testing::Values('\0', '\x01', '\t', '\n', '\r', '\x1b', '\x1f'),
                         [](const auto& info) {
                           return test::CaseName(info.index, std::string(1, info.param));
                         });

// A text is relative when no separator follows the optional drive part, and the empty text counts
// as relative. Without a directory these raise 68, not the 64 of a bad name, while rooted texts
// are qualified as usual.
TEST(QualifyNameTest, NeedsTheWorkingDirectoryOnlyForARelativeText) {
  EXPECT_EQ(ErrorOf("X.FAX", nullptr), 68);
  EXPECT_EQ(ErrorOf("C:X.FAX", nullptr), 68);
  EXPECT_EQ(ErrorOf("", nullptr), 68);
  EXPECT_EQ(QualifyName("\\IN\\X.FAX", kDriveC, nullptr, kHostLimit).text, "C:\\IN\\X.FAX");
  EXPECT_EQ(QualifyName("C:/X.FAX", kDriveC, nullptr, kHostLimit).text, "C:/X.FAX");
}

// The drive part is a letter, either case; the name is qualified on the drive given, with that
// drive's directory, and drive 0 (a share with no letter) is written "@:".
TEST(QualifyNameTest, TakesTheDriveAsALetter) {
  // Without a ":" in second place there is no drive part, and 0 says so instead of an error.
  EXPECT_EQ(DriveOf("X.FAX"), 0);
  EXPECT_EQ(DriveOf("a:X"), 1);
  EXPECT_EQ(DriveOf("D:"), 4);
  EXPECT_EQ(DriveOf("z:\\"), 26);
  // "@", "[", "`" and "{" are the direct neighbours of A, Z, a and z, so a range check that is off
  // by one shows up here. The byte 82h covers values that are negative where char is signed.
  for (std::string_view text : {"@:X", "[:X", "1:X", "::X", "\x82:X", "`:X", "{:X"}) {
    // Reset for each text, so that an error from an earlier one cannot hide a missing one. ErrorOf
    // does not fit here, as it calls QualifyName.
    int error = 0;
    try {
      DriveOf(text);
    } catch (const RunError& raised) {
      error = raised.number;
    }
    EXPECT_EQ(error, 68) << test::Quoted(text);
  }
  std::string on_d = "\\OUT";
  EXPECT_EQ(QualifyName("d:x.fax", 4, &on_d, kHostLimit).text, "D:\\OUT\\X.FAX");
  EXPECT_EQ(QualifyName("D:\\X.FAX", 4, nullptr, kHostLimit).text, "D:\\X.FAX");
  std::string share_root = "\\";
  EXPECT_EQ(QualifyName("x.fax", 0, &share_root, kHostLimit).text, "@:\\X.FAX");
}

// The limit applies to the whole qualified text, working directory included.
TEST(QualifyNameTest, RefusesAResultLongerThanTheLimit) {
  // The directory is 4080 bytes with its backslash, and its one long component is not cut to 8.3,
  // or the sums below would not hold.
  std::string current = "\\" + std::string(4079, 'D');
  // "C:", the directory, "\" and 12 bytes: 4095.
  EXPECT_EQ(QualifyName("ABCDEFGH.FAX", kDriveC, &current, kHostLimit).text.size(), 4095u);
  // One byte more: 2 + 4080 + 1 + 13 = 4096.
  EXPECT_EQ(ErrorOf("A\\ABCDEFGH.FA", &current), 64);
  EXPECT_EQ(ErrorOf("ABCDEFGH.FAX", &current, 4094), 64);

  // Now the typed text brings the length: 454 components of 9 bytes are 4086, "C:\" makes 4089 and
  // "ABCDEF" 4095. A seventh letter goes over the limit.
  std::string deep;
  for (int i = 0; i < 454; ++i) deep += "ABCDEFGH\\";
  std::string root = "\\";
  EXPECT_EQ(QualifyName(deep + "ABCDEF", kDriveC, &root, kHostLimit).text.size(), 4095u);
  EXPECT_EQ(ErrorOf(deep + "ABCDEFG", &root), 64);
}

// Runs of slashes shrink to one backslash and a closing slash goes, except for the root, which
// stays "\". Case, blanks and bytes from 80h up are kept, as the working directories in the first
// table expect.
TEST(DosDirectoryTest, WritesTheHostPathWithBackslashes) {
  EXPECT_EQ(DosDirectory("/"), "\\");
  EXPECT_EQ(DosDirectory("/home/user/fax"), "\\home\\user\\fax");
  EXPECT_EQ(DosDirectory("/home/user/fax/"), "\\home\\user\\fax");
  EXPECT_EQ(DosDirectory("//home//user//fax"), "\\home\\user\\fax");
  EXPECT_EQ(DosDirectory("/Fax Files/r\xc3\xa9seau.d"), "\\Fax Files\\r\xc3\xa9seau.d");
  EXPECT_EQ(DosDirectory("/a\\b"), "\\a\\b");
}

}  // namespace
}  // namespace vestralo
