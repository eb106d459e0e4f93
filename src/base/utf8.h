// UTF-8 as text that a reader of the program's output can rely on.
#pragma once

#include <string>
#include <string_view>

namespace vestralo {

/// The length of the whole, shortest-form UTF-8 sequence of a character up to U+10FFFF (no
/// surrogate) that begins at the byte `at`, or 0 where none does.
std::size_t Utf8SequenceAt(std::string_view bytes, std::size_t at);

/// The bytes as valid UTF-8: each byte that does not begin a whole, shortest-form sequence of a
/// character up to U+10FFFF (no surrogate) becomes U+FFFD, one for each such byte. `valid`
/// says whether the bytes were valid UTF-8 as they stand.
std::string ValidUtf8(std::string_view bytes, bool& valid);

}  // namespace vestralo
