#include "design/stage_formulas.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "design/butterworth_table.h"
#include "design/filter_spec.h"

namespace morvane {
namespace {

uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

float W(float fc) { return AngularFrequency(fc, SinglePi()); }

// Stored c1 (or c), c2 (or c), R1, R2, R3, R4 of each stage, as bit patterns.
// They come from an independent evaluation of the same formulas in exact
// rational arithmetic, each intermediate rounded to a 64-bit mantissa and
// each named quantity to single precision, so any change in the order of
// evaluation or in the precision of an intermediate shows here.
struct PinnedStage {
  float a, k, fc, c1_nf, c2_nf;  // c2_nf unused for high-pass
  std::array<uint32_t, 6> bits;
};

TEST(StageFormulas, LowPassStagesMatchTheExactEvaluationBitForBit) {
  const std::vector<PinnedStage> cases = {
      // One stage, gain 1, 1000 Hz, C1 = 4.7, C2 = 10.
      {1.413f,
       1,
       1000,
       4.7f,
       10,
       {0x31a17da3, 0x322bcc77, 0x468dbe95, 0x46e8118e, 0x65a96816, 0x00000000}},
      // Three stages, gain 1: C1 = 0.56, 8.2, 4.7.
      {0.5174f,
       1,
       1000,
       0.56f,
       10,
       {0x3019ee7f, 0x322bcc77, 0x472b290c, 0x47c99f61, 0x65a96816, 0}},
      {1.931f, 1, 1000, 8.2f, 10, {0x320cdffb, 0x322bcc77, 0x463f39e0, 0x46c53128, 0x65a96816, 0}},
      {1.414f, 1, 1000, 4.7f, 10, {0x31a17da3, 0x322bcc77, 0x468d5516, 0x46e8bec8, 0x65a96816, 0}},
      // Two stages, K = 2: C1 = 10 and 18.
      {0.7649f,
       2,
       1000,
       10,
       10,
       {0x322bcc77, 0x322bcc77, 0x46a28e92, 0x463e370d, 0x4780d50c, 0x4780d50c}},
      {1.847f,
       2,
       1000,
       18,
       10,
       {0x329a9e6b, 0x322bcc77, 0x46579b3c, 0x461f590c, 0x473b7a24, 0x473b7a24}},
  };
  for (const PinnedStage& c : cases) {
    const LowPassStage s = DesignLowPassStage(c.a, c.k, W(c.fc), c.c1_nf, c.c2_nf);
    const std::array<uint32_t, 6> got = {Bits(s.c1), Bits(s.c2), Bits(s.r1),
                                         Bits(s.r2), Bits(s.r3), Bits(s.r4)};
    EXPECT_EQ(got, c.bits) << "a = " << c.a << ", C1 = " << c.c1_nf;
  }
}

TEST(StageFormulas, HighPassStagesMatchTheExactEvaluationBitForBit) {
  const std::vector<PinnedStage> cases = {
      {1.413f, 1, 1000, 10, 0, {0x322bcc77, 0x322bcc77, 0x46affe7a, 0x462fb12f, 0x65a96816, 0}},
      {0.7649f,
       2,
       1000,
       10,
       0,
       {0x322bcc77, 0x322bcc77, 0x46869b1a, 0x4665b6a1, 0x47069b1a, 0x47069b1a}},
      {1.847f,
       2,
       1000,
       10,
       0,
       {0x322bcc77, 0x322bcc77, 0x463e5fb7, 0x46a26bd9, 0x46be5fb7, 0x46be5fb7}},
      // Three stages at 50 Hz with C = 220 nF.
      {0.5174f, 1, 50, 220, 0, {0x346c3923, 0x346c3923, 0x475a7839, 0x4569f090, 0x65a96816, 0}},
      {1.931f, 1, 50, 220, 0, {0x346c3923, 0x346c3923, 0x466a268b, 0x465a45db, 0x65a96816, 0}},
  };
  for (const PinnedStage& c : cases) {
    const HighPassStage s = DesignHighPassStage(c.a, c.k, W(c.fc), c.c1_nf);
    const std::array<uint32_t, 6> got = {Bits(s.c),  Bits(s.c),  Bits(s.r1),
                                         Bits(s.r2), Bits(s.r3), Bits(s.r4)};
    EXPECT_EQ(got, c.bits) << "a = " << c.a << ", C = " << c.c1_nf;
  }
}

TEST(StageFormulas, TheTwoNanofaradConstantsDifferInTheLastBit) {
  // The low-pass stage converts with the double 1e-9, the high-pass stage
  // with the float 1e-9; for 10 nF both give the same float, for 4.7 nF the
  // float constant gives one unit less.
  EXPECT_EQ(Bits(LowPassFarads(10)), Bits(DesignHighPassStage(1.413f, 1, W(1000), 10).c));
  EXPECT_EQ(Bits(LowPassFarads(4.7f)), 0x31a17da3u);
  EXPECT_EQ(Bits(DesignHighPassStage(1.413f, 1, W(1000), 4.7f).c), 0x31a17da2u);
}

TEST(StageFormulas, OneStageUnityGainLimitIsJustUnderFive) {
  const float limit = LowPassC1Limit(1.413f, 1, 10);
  EXPECT_LT(limit, 5.0f);
  EXPECT_GT(limit, 4.99f);
  // (a·a + 0) / 4 · 10 with a = 1.413.
  EXPECT_FLOAT_EQ(limit, 1.413f * 1.413f / 4 * 10);
}

TEST(StageFormulas, StageGainExactlyOneMeansOpenR3AndShortR4) {
  const LowPassStage low = DesignLowPassStage(0.7649f, 1, W(1000), 10, 10);
  EXPECT_EQ(low.r3, 1e23f);
  EXPECT_EQ(low.r4, 0.0f);
  const float just_above_one = std::nextafter(1.0f, 2.0f);
  const HighPassStage high = DesignHighPassStage(0.7649f, just_above_one, W(1000), 10);
  EXPECT_LT(high.r3, 1e20f);  // a real, if huge, resistor
  EXPECT_GT(high.r4, 0.0f);
}

TEST(StageFormulas, C1AtItsLimitGivesAZeroDiscriminantNotANegativeOne) {
  // Find C1 values at and a hair above the limit: the discriminant from the
  // rounded c1 and c2 can come out below 0, and is then taken as 0.
  const float limit = LowPassC1Limit(1.413f, 1, 10);
  for (float c1 = limit; c1 <= std::nextafter(limit, 10.0f); c1 = std::nextafter(c1, 10.0f)) {
    const LowPassStage s = DesignLowPassStage(1.413f, 1, W(1000), c1, 10);
    EXPECT_GE(s.d, 0.0f);
    EXPECT_TRUE(std::isfinite(s.r1) && std::isfinite(s.r2));
  }
}

}  // namespace
}  // namespace morvane
