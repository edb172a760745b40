#include "sim/trials/random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace morvane::sim {
namespace {

// The sequence is part of what a seed means: a run repeats bit for bit on
// every build, and a yield reported once stays the yield.
TEST(Random, SequenceIsPinned) {
  Random random(20240601);
  EXPECT_EQ(random.Next(), 0x59761096949c683dULL);
  EXPECT_EQ(random.Next(), 0x7e436068556fab29ULL);
  EXPECT_EQ(random.Next(), 0xe6a51fbfd60edd06ULL);
  double u = random.Symmetric();
  std::uint64_t bits;
  std::memcpy(&bits, &u, sizeof bits);
  EXPECT_EQ(bits, 0x3fc38809d8706c18ULL);
}

// A stream is the same whenever it is made, differs from the other
// streams of its seed and from the same stream of the next seed, and is
// pinned like the plain sequence (the figures from an independent model of
// splitmix64 and xoshiro256**): yields depend on it.
TEST(Random, StreamsAreFixedAndApart) {
  std::vector<std::uint64_t> firsts;
  for (std::uint64_t seed : {0ULL, 20240601ULL, 20240602ULL})
    for (std::uint64_t stream : {0ULL, 1ULL, 2ULL, 1000ULL}) {
      Random a = Random::ForStream(seed, stream);
      Random b = Random::ForStream(seed, stream);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(a.Next(), b.Next()) << seed << " " << stream;
      firsts.push_back(Random::ForStream(seed, stream).Next());
    }
  for (std::size_t i = 0; i < firsts.size(); ++i)
    for (std::size_t j = i + 1; j < firsts.size(); ++j)
      EXPECT_NE(firsts[i], firsts[j]) << i << " " << j;
  Random stream = Random::ForStream(20240601, 1);
  EXPECT_EQ(stream.Next(), 0xcecf88339b66dfabULL);
  EXPECT_EQ(stream.Next(), 0x247f5d4612594662ULL);
}

}  // namespace
}  // namespace morvane::sim
