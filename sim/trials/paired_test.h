// Whether one choice of parts passes more of the same trials than another by
// more than chance: McNemar's exact test. Only the trials where the two
// differ tell them apart; if neither were better, a trial passed by just one
// would be passed by either with even odds, so the count of the first's is
// binomial (n, 1/2), and the two-sided p-value is the chance of a split at
// least as uneven.
#pragma once

#include <cstdint>
#include <vector>

namespace morvane::sim {

// The level the test is held to: 95 %.
inline constexpr double kPairedTestLevel = 0.05;

struct PairedTest {
  std::int64_t only_first = 0, only_second = 0;  // trials passed by one of the two alone
  double p_value = 1;                            // two-sided, exact
  // The second passes more trials than the first, beyond chance at 95 %.
  bool SecondBetter() const { return only_second > only_first && p_value < kPairedTestLevel; }
  // The first passes more trials than the second, beyond chance at 95 %.
  bool FirstBetter() const { return only_first > only_second && p_value < kPairedTestLevel; }
  // Neither differs from the other beyond chance at 95 %.
  bool Even() const { return !(p_value < kPairedTestLevel); }
};

// Two-sided exact p-value of a split of `a` against `b` trials at even odds:
// min(1, 2 P(X >= max(a, b))) for X binomial (a + b, 1/2).
double McNemarExactP(std::int64_t a, std::int64_t b);

// Per trial in the same order, nonzero where the trial passed; the two of
// the same length.
PairedTest ComparePaired(const std::vector<std::uint8_t>& first,
                         const std::vector<std::uint8_t>& second);

}  // namespace morvane::sim
