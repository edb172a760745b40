#pragma once

#include <array>

namespace morvane {

// Component rows of one stage. Index 0 of rows and stages is never used.
enum Row : int {
  kRowC1 = 1,  // low-pass C1, high-pass C (farads)
  kRowC2 = 2,  // low-pass C2, high-pass C again (farads)
  kRowR1 = 3,  // ohms
  kRowR2 = 4,
  kRowR3 = 5,
  kRowR4 = 6,
};

inline constexpr int kMaxStages = 4;

// Component values by row (0 to 6) and stage (0 to 4), every element 0 when
// made.
struct StageMatrix {
  std::array<std::array<float, kMaxStages + 1>, 7> value{};

  float& operator()(int row, int stage) { return value[row][stage]; }
  float operator()(int row, int stage) const { return value[row][stage]; }
};

}  // namespace morvane
