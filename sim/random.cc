/*
 * Expands one 64-bit seed into four state words, then steps them with wrapping unsigned arithmetic
 * to give random numbers.
 */
#include "sim/random.h"

namespace morvane::sim {
namespace {

std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::uint64_t Rotate(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

Random::Random(std::uint64_t seed) {
  // SplitMix advances `seed` at each call, so the four words differ and cannot all be zero, a
  // state the generator would never leave.
  for (std::uint64_t& word : state_) word = SplitMix(seed);
}

std::uint64_t Random::Next() {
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

// The top 53 bits times 2^-52 span 0 to just under 2; a Next() of 2^63 gives exactly 0.
double Random::Symmetric() { return static_cast<double>(Next() >> 11) * 0x1p-52 - 1.0; }

}  // namespace morvane::sim
