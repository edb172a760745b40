#include "sim/trials/random.h"

namespace morvane::sim {
namespace {

std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

Random::Random(std::uint64_t seed) {
  for (std::uint64_t& word : state_) word = SplitMix(seed);
}

Random Random::ForStream(std::uint64_t seed, std::uint64_t stream) {
  // SplitMix's output is a bijection of its input: distinct streams of one
  // seed start from distinct states.
  std::uint64_t mixed = stream;
  return Random(seed ^ SplitMix(mixed));
}

}  // namespace morvane::sim
