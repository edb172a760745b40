#include "sim/trials/random.h"

#include <gtest/gtest.h>

#include <cstring>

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

// A jump lands where as many Next() calls would, for counts around the
// polynomial's degree and the word size, and far beyond.
TEST(Random, JumpMatchesStepping) {
  for (std::uint64_t seed : {0ULL, 20240601ULL, 0xffffffffffffffffULL}) {
    for (std::uint64_t count : {0ULL, 1ULL, 2ULL, 63ULL, 64ULL, 255ULL, 256ULL, 257ULL, 3584ULL, 1000003ULL}) {
      Random stepped(seed), jumped(seed);
      for (std::uint64_t i = 0; i < count; ++i) stepped.Next();
      jumped.Jump(LeapOver(count));
      for (int i = 0; i < 4; ++i) EXPECT_EQ(jumped.Next(), stepped.Next()) << "seed " << seed << ", count " << count;
    }
  }
}

}  // namespace
}  // namespace morvane::sim
