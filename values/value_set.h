#pragma once

#include <string>
#include <string_view>

#include "format/series.h"
#include "values/stage_values.h"

namespace morvane {

enum class ValueSetKind { kExact, kFivePercent, kOnePercent };

// "" for exact, " #UD 5%#" for 5 %, " #UD 1%#" for 1 %.
std::string_view ToleranceTagOf(ValueSetKind kind);

// The value set of one kind and the tag that goes with it.
struct ValueSet {
  DesignValues stages;
  std::string tolerance_tag;
};

// Every stage of `design`: capacitors as designed, resistors exact or rounded
// to E24 (5 %) or E96 (1 %); an R3 at or above kOpenThreshold is kept exact.
ValueSet BuildValueSet(ValueSetKind kind, const DesignValues& design, const format::Series& e24,
                       const format::Series& e96);

}  // namespace morvane
