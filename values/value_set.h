#pragma once

#include <string>
#include <string_view>

#include "values/series.h"
#include "values/stage_matrix.h"

namespace morvane {

enum class ValueSetKind { kExact, kFivePercent, kOnePercent };

// "" for exact, " #UD 5%#" for 5 %, " #UD 1%#" for 1 %.
std::string_view ToleranceTagOf(ValueSetKind kind);

// The value set of one kind and the tag that goes with it.
struct ValueSet {
  StageMatrix values;
  std::string tolerance_tag;
};

// Copies stages 1 to n of `design` into `out`: capacitors as designed,
// resistors exact or rounded to E24 (5 %) or E96 (1 %); an R3 at or above
// kOpenThreshold is kept exact. Stages above n are left as they are; an n
// outside 0 to kMaxStages throws std::logic_error.
void BuildValueSet(ValueSetKind kind, const StageMatrix& design, int n, const Series& e24,
                   const Series& e96, ValueSet& out);

}  // namespace morvane
