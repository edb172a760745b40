/*
 * Turns the answers about a filter into the single-precision numbers the stage formulas read. Each
 * derived value is worked out in Extended and rounded once, on return. The cut-off test calls the
 * same AngularFrequency as MakeFilterSpec, so it judges the very w that is stored.
 */
#include "design/filter_spec.h"

#include <cmath>

#include "values/extended.h"

namespace morvane {

namespace {

// 10000 / Fc is the suggested capacitance in nF for Fc in Hz.
constexpr float kSuggestionNumerator = 10000.0f;

bool IsFiniteNonzero(float value) { return std::isfinite(value) && value != 0; }

}  // namespace

FilterSpec MakeFilterSpec(FilterKind kind, int stages, float gain, float fc, float pi) {
  FilterSpec filter;
  filter.kind = kind;
  filter.stages = stages;
  filter.gain = gain;
  filter.stage_gain = StageGain(gain, stages);
  filter.fc = fc;
  filter.w = AngularFrequency(fc, pi);
  return filter;
}

float SinglePi() { return static_cast<float>(4 * std::atan(Extended{1})); }

// G = 16 over 4 stages gives K = 2. stages must not be 0.
float StageGain(float gain, int stages) {
  return static_cast<float>(std::pow(static_cast<Extended>(gain), Extended{1} / stages));
}

float AngularFrequency(float fc, float pi) { return static_cast<float>(Extended{fc} * 2 * pi); }

float SuggestedCapacitance(float fc) {
  return static_cast<float>(Extended{kSuggestionNumerator} / fc);
}

// Testing fc > 0 first keeps 0 out of the division. Fc = 1e-38 is refused because 10000 / Fc,
// 1e42, is beyond single precision.
bool IsUsableCutOff(float fc, float pi) {
  return fc > 0 && IsFiniteNonzero(AngularFrequency(fc, pi)) &&
         IsFiniteNonzero(SuggestedCapacitance(fc));
}

}  // namespace morvane
