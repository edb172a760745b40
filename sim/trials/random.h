// A small, fully specified random generator (xoshiro256**, seeded through
// splitmix64), so a Monte Carlo run repeats bit for bit on every build.
#pragma once

#include <cstdint>

namespace morvane::sim {

class Random {
 public:
  explicit Random(std::uint64_t seed);
  // Inline: a Monte Carlo trial draws one number per part.
  std::uint64_t Next() {
    std::uint64_t result = Rotate(state_[1] * 5, 7) * 9;
    std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotate(state_[3], 45);
    return result;
  }
  // Uniform in [-1, 1), 53 random bits.
  double Symmetric() { return Whole() * kWholeScale - 1.0; }
  // Symmetric taken apart, for numbers scaled side by side: the 53 bits as
  // a whole number, which Symmetric gives as whole x kWholeScale - 1.
  double Whole() { return static_cast<double>(Next() >> 11); }
  static constexpr double kWholeScale = 0x1p-52;

  // The generator of one stream of a run: the seed and the stream's number
  // mixed into the starting state, so that the streams of a run can be
  // drawn in any order, on any thread, each always the same.
  static Random ForStream(std::uint64_t seed, std::uint64_t stream);

 private:
  static std::uint64_t Rotate(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t state_[4];
};

}  // namespace morvane::sim
