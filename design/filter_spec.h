#pragma once

namespace morvane {

enum class FilterKind : char { kLowPass = 'L', kHighPass = 'H' };

// What the user asked for; every number single precision.
struct FilterSpec {
  FilterKind kind = FilterKind::kLowPass;
  int stages = 1;        // N, a whole number 1 to 4
  float gain = 1.0f;     // G, total pass-band gain as typed, at least 1
  float stage_gain = 1;  // K = G^(1/N), exactly 1 when G is 1
  float fc = 0.0f;       // cut-off frequency in Hz as typed
  float w = 0.0f;        // Fc × 2 × π in rad/s
};

// What the user typed, with K and w derived from it.
FilterSpec MakeFilterSpec(FilterKind kind, int stages, float gain, float fc, float pi);

// π as 4 × arctan(1), rounded to single precision: the π of every formula.
float SinglePi();

// K = G^(1/N).
float StageGain(float gain, int stages);

// w = Fc × 2 × π.
float AngularFrequency(float fc, float pi);

// 10000 / Fc: the capacitance in nF that suits the cut-off (1000 Hz, 10 nF).
float SuggestedCapacitance(float fc);

// Whether the stage formulas can use this Fc: above 0, with w and 10000 / Fc
// finite and nonzero in single precision.
bool IsUsableCutOff(float fc, float pi);

}  // namespace morvane
