// The checked properties of the fuzz targets. A property that fails ends the run with its text
// and place, so that the log says which one it was.
#pragma once

#include <cstdio>
#include <cstdlib>

// Variadic, so that a condition may hold commas outside parentheses, as in braced initializers.
#define FUZZ_CHECK(...) \
  ((__VA_ARGS__) ? void(0) : ::vestralo::fuzz::CheckFailed(#__VA_ARGS__, __FILE__, __LINE__))

namespace vestralo::fuzz {

[[noreturn]] inline void CheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

}  // namespace vestralo::fuzz
