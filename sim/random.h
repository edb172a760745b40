// A small, fully specified random generator (xoshiro256**, seeded through
// splitmix64), so a Monte Carlo run repeats bit for bit on every build.
#pragma once

#include <cstdint>

namespace morvane::sim {

class Random {
 public:
  explicit Random(std::uint64_t seed);
  std::uint64_t Next();
  // Uniform in [-1, 1), 53 random bits.
  double Symmetric();

 private:
  std::uint64_t state_[4];
};

}  // namespace morvane::sim
