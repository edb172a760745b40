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

}  // namespace morvane
