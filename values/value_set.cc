/*
 * Derives a complete set of stage values from a design for one tolerance kind. Each stage is
 * copied, then its four resistors are replaced through one helper that either passes the value on
 * or rounds it to the series of that kind. The design itself is left unchanged.
 */
#include "values/value_set.h"

#include "format/keywords.h"
#include "platform/precondition.h"
#include "values/nearest_standard.h"
#include "values/resistor_text.h"

namespace morvane {

std::string_view ToleranceTagOf(ValueSetKind kind) {
  switch (kind) {
    case ValueSetKind::kExact:
      return "";
    case ValueSetKind::kFivePercent:
      return format::kFivePercentTag;
    case ValueSetKind::kOnePercent:
      return format::kOnePercentTag;
  }
  // Reached only by a value outside the enumerators; nothing is returned after it.
  BreakPrecondition("ToleranceTagOf");
}

namespace {

float Resistor(ValueSetKind kind, float designed, const format::Series& e24,
               const format::Series& e96) {
  if (kind == ValueSetKind::kExact) return designed;
  // With 3.9 and 4.3 as neighbours in e24, 4000 ohms has mantissa 4 and becomes 3900. A negative
  // or non-finite value breaks NearestStandard's precondition.
  return NearestStandard(designed, Rounding::kNearest,
                         kind == ValueSetKind::kFivePercent ? e24 : e96);
}

StageValues StageOfKind(ValueSetKind kind, const StageValues& designed, const format::Series& e24,
                        const format::Series& e96) {
  StageValues stage = designed;  // the capacitors as designed
  stage.r1 = Resistor(kind, designed.r1, e24, e96);
  stage.r2 = Resistor(kind, designed.r2, e24, e96);
  // An open R3 (no resistor) has no standard value; it must stay open.
  if (designed.r3 < kOpenThreshold) stage.r3 = Resistor(kind, designed.r3, e24, e96);
  // R4, like R1 and R2, has no open case, so it must be finite when rounded.
  stage.r4 = Resistor(kind, designed.r4, e24, e96);
  return stage;
}

}  // namespace

ValueSet BuildValueSet(ValueSetKind kind, const DesignValues& design, const format::Series& e24,
                       const format::Series& e96) {
  ValueSet set;
  set.stages.reserve(design.size());
  for (const StageValues& stage : design) set.stages.push_back(StageOfKind(kind, stage, e24, e96));
  set.tolerance_tag = std::string(ToleranceTagOf(kind));
  return set;
}

}  // namespace morvane
