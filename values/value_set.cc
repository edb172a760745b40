#include "values/value_set.h"

#include <stdexcept>

#include "values/nearest_standard.h"
#include "values/resistor_text.h"

namespace morvane {

std::string_view ToleranceTagOf(ValueSetKind kind) {
  switch (kind) {
    case ValueSetKind::kExact:
      return "";
    case ValueSetKind::kFivePercent:
      return " #UD 5%#";
    case ValueSetKind::kOnePercent:
      return " #UD 1%#";
  }
  throw std::logic_error("unknown value set kind");
}

namespace {

float ValueOf(ValueSetKind kind, int row, float designed, const Series& e24, const Series& e96) {
  if (kind == ValueSetKind::kExact || row == kRowC1 || row == kRowC2) return designed;
  // An open R3 (no resistor) has no standard value; it must stay open.
  if (row == kRowR3 && designed >= kOpenThreshold) return designed;
  return NearestStandard(designed, Rounding::kNearest,
                         kind == ValueSetKind::kFivePercent ? e24 : e96);
}

}  // namespace

void BuildValueSet(ValueSetKind kind, const StageMatrix& design, int n, const Series& e24,
                   const Series& e96, ValueSet& out) {
  if (n < 0 || n > kMaxStages) throw std::logic_error("BuildValueSet: stage count out of range");
  for (int stage = 1; stage <= n; ++stage) {
    for (int row = kRowC1; row <= kRowR4; ++row) {
      out.values(row, stage) = ValueOf(kind, row, design(row, stage), e24, e96);
    }
  }
  out.tolerance_tag = std::string(ToleranceTagOf(kind));
}

}  // namespace morvane
