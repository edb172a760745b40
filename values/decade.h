#pragma once

#include <cmath>

#include "format/decade.h"
#include "platform/precondition.h"

namespace morvane {

// The file's decades (format/decade.h) as the designer takes them: a value
// outside their domain is a fault in the designer itself, which ends the
// program with "Internal error in DecadeOf" (or DecadeFactor).
inline int DecadeOf(float x) {
  CheckPrecondition(x > 0.0f && std::isfinite(x), "DecadeOf");
  return format::DecadeOf(x);
}

inline float DecadeFactor(int k) {
  CheckPrecondition(k >= format::kLowestDecade && k <= format::kHighestDecade, "DecadeFactor");
  return format::DecadeFactor(k);
}

}  // namespace morvane
