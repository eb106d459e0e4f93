// What the hostile-directory tests lay out on every host: the bytes of a short file to adopt.
#pragma once

#include <string>

namespace vestralo::test {

inline const std::string kToAdopt(40, 'x');

}  // namespace vestralo::test
