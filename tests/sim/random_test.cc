#include "sim/random.h"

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

}  // namespace
}  // namespace morvane::sim
