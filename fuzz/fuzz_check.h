#pragma once

#include <cstdio>
#include <cstdlib>

namespace morvane {

// Stops the run with `broken` on standard error when `holds` is false; the
// fuzzer counts the abort as a finding and keeps the input that caused it.
inline void FuzzCheck(bool holds, const char* broken) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", broken);
  std::abort();
}

}  // namespace morvane
