#include "design/usable_values.h"

#include <cmath>

#include "platform/fatal_error.h"

namespace morvane {

namespace {

bool AllFinite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

bool IsUsableHighPassStage(const HighPassStage& s) {
  return AllFinite({s.c, s.r1, s.r2, s.r3, s.r4}) && s.r1 > 0 && s.r2 > 0;
}

[[noreturn]] void ThrowOverflow() { throw FatalError{"Overflow", "stage design"}; }

}  // namespace

bool IsUsableLowPassC2(const FilterSpec& filter, const ButterworthTable& table, float c2_nf) {
  const float c2 = LowPassFarads(c2_nf);
  if (c2 == 0) return false;
  for (int k = 1; k <= filter.stages; ++k) {
    const float a = table(filter.stages, k);
    const float limit = LowPassC1Limit(a, filter.stage_gain, c2_nf);
    if (!AllFinite({limit, LowPassDiscriminantHead(a, filter.stage_gain, c2)})) return false;
    // Finite limits are not enough when w is tiny or huge: R1 and R2 can then
    // overflow for every C1 below the limit, and the C1 question could never
    // be answered. Some C1 the user can type must give a usable stage; half
    // the limit and nine tenths of it stand for the range (R1 grows and R2
    // falls as C1 nears the limit).
    const auto usable_at = [&](float fraction) {
      return IsUsableLowPassStage(
          DesignLowPassStage(a, filter.stage_gain, filter.w, limit * fraction, c2_nf));
    };
    if (!usable_at(0.5f) && !usable_at(0.9f)) return false;
  }
  return true;
}

bool IsUsableLowPassStage(const LowPassStage& s) {
  return AllFinite({s.r1, s.r2, s.r3, s.r4}) && s.r1 > 0 && s.r2 > 0;
}

bool IsUsableHighPassC(const FilterSpec& filter, const ButterworthTable& table, float c_nf) {
  for (int k = 1; k <= filter.stages; ++k)
    if (!IsUsableHighPassStage(
            DesignHighPassStage(table(filter.stages, k), filter.stage_gain, filter.w, c_nf)))
      return false;
  return true;
}

void RequireFinite(float value) {
  if (!std::isfinite(value)) ThrowOverflow();
}

void RequireFinite(const LowPassStage& s) {
  if (!AllFinite({s.c1, s.c2, s.d, s.r1, s.r2, s.r3, s.r4})) ThrowOverflow();
}

void RequireFinite(const HighPassStage& s) {
  if (!AllFinite({s.c, s.r1, s.r2, s.r3, s.r4})) ThrowOverflow();
}

}  // namespace morvane
