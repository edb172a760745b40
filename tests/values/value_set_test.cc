/*
 * Checks how a design's stages become a set of values for each kind: exact, five percent from E24,
 * one percent from E96. The fixture holds two stages picked for their edge cases, and Build turns
 * them into a set with both series. Resistors are expected to round, while capacitors, a shorted
 * R4 and an R3 at or above the open threshold keep their bits.
 */
#include "values/value_set.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "format/number_text.h"
#include "values/resistor_text.h"

namespace morvane {
namespace {

std::uint32_t Bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// Stage 1 has gain 1 (open R3, shorted R4); stage 2 has ordinary resistors and
// a huge R2 that must still be rounded: the open test is for R3 alone.
class ValueSetTest : public ::testing::Test {
 protected:
  // Reads design_ at the time of the call, so a test can change the stages first and then build.
  ValueSet Build(ValueSetKind kind) { return BuildValueSet(kind, design_, e24_, e96_); }

  const format::Series e24_ = format::MakeE24();
  const format::Series e96_ = format::MakeE96();
  DesignValues design_ = {
      // C1 is not an E12 value: it must not be rounded.
      {.c1 = 4.75e-9f, .c2 = 1e-8f, .r1 = 15.9f, .r2 = 1000.0f, .r3 = 1e23f, .r4 = 0.0f},
      // R3 at or above the threshold: open, kept.
      {.c1 = 3.3e-9f, .c2 = 3.3e-9f, .r1 = 2.36e4f, .r2 = 1.23e20f, .r3 = 1.23e20f, .r4 = 15.9f},
  };
};

TEST_F(ValueSetTest, ResistorsRoundToTheSeriesOfTheKind) {
  const ValueSet five = Build(ValueSetKind::kFivePercent);
  ASSERT_EQ(five.stages.size(), 2u);
  EXPECT_EQ(five.tolerance_tag, " #UD 5%#");
  // 15.9 lies between the E24 values 15 and 16, nearer 16; 1000 is a standard value and stays.
  EXPECT_EQ(five.stages[0].r1, 16.0f);
  EXPECT_EQ(five.stages[0].r2, 1000.0f);
  // 23600 has the mantissa 2.36, which goes to the entry 2.4. The expected value is written as
  // entry times decade factor to get the same single rounding.
  EXPECT_EQ(Bits(five.stages[1].r1), Bits(2.4f * 1e4f));
  EXPECT_EQ(ResistorText(five.stages[1].r4).text, " 16");
  EXPECT_EQ(format::NumberText(five.stages[1].r2), " 1.2E+20");

  const ValueSet one = Build(ValueSetKind::kOnePercent);
  ASSERT_EQ(one.stages.size(), 2u);
  EXPECT_EQ(one.tolerance_tag, " #UD 1%#");
  EXPECT_EQ(ResistorText(one.stages[0].r1).text, " 15.8");
  EXPECT_EQ(one.stages[0].r2, 1000.0f);
  // The finer series gives another answer: 2.36 lies between 2.32 and 2.37, so 23600 becomes
  // 23700. Likewise 1.23 goes to 1.24 here and to 1.2 in E24.
  EXPECT_EQ(ResistorText(one.stages[1].r1).text, " 23700");
  EXPECT_EQ(format::NumberText(one.stages[1].r2), " 1.24E+20");
}

TEST_F(ValueSetTest, OpenR3ShortR4AndCapacitorsAreKeptInEveryKind) {
  for (const ValueSetKind kind :
       {ValueSetKind::kExact, ValueSetKind::kFivePercent, ValueSetKind::kOnePercent}) {
    const ValueSet set = Build(kind);
    ASSERT_EQ(set.stages.size(), 2u);
    EXPECT_EQ(Bits(set.stages[0].r3), Bits(1e23f));
    EXPECT_TRUE(ResistorText(set.stages[0].r3).open);
    // The same number as this stage's R2, which does round, so unchanged bits show that R3 was
    // left alone.
    EXPECT_EQ(Bits(set.stages[1].r3), Bits(1.23e20f));
    EXPECT_EQ(Bits(set.stages[0].r4), 0u);
    for (const int stage : {0, 1}) {
      EXPECT_EQ(Bits(set.stages[stage].c1), Bits(design_[stage].c1));
      EXPECT_EQ(Bits(set.stages[stage].c2), Bits(design_[stage].c2));
    }
  }
}

TEST_F(ValueSetTest, R3JustBelowTheThresholdIsRounded) {
  // The largest float below the threshold. Rounding lifts it by that one step to the threshold
  // itself, so the result differs from the input only if R3 was rounded; at the threshold it is
  // simply kept.
  design_[1].r3 = std::nextafter(kOpenThreshold, 0.0f);
  EXPECT_EQ(Bits(Build(ValueSetKind::kFivePercent).stages[1].r3), Bits(kOpenThreshold));
  design_[1].r3 = kOpenThreshold;
  EXPECT_EQ(Bits(Build(ValueSetKind::kFivePercent).stages[1].r3), Bits(kOpenThreshold));
}

TEST_F(ValueSetTest, TheExactSetIsTheDesignBitForBit) {
  const ValueSet exact = Build(ValueSetKind::kExact);
  EXPECT_EQ(exact.tolerance_tag, "");
  // Stops the test on a wrong count, since the loop indexes both lists by the design's size.
  ASSERT_EQ(exact.stages.size(), design_.size());
  for (std::size_t stage = 0; stage < design_.size(); ++stage) {
    const StageValues& got = exact.stages[stage];
    const StageValues& want = design_[stage];
    const float got_parts[] = {got.c1, got.c2, got.r1, got.r2, got.r3, got.r4};
    const float want_parts[] = {want.c1, want.c2, want.r1, want.r2, want.r3, want.r4};
    // The part number in a failure message follows the order of the arrays: 0 is c1, 2 is r1, 5 is
    // r4.
    for (int part = 0; part < 6; ++part) {
      EXPECT_EQ(Bits(got_parts[part]), Bits(want_parts[part])) << stage << "," << part;
    }
  }
}

TEST_F(ValueSetTest, OneStageOrNoneGivesThatManyStages) {
  design_.resize(1);
  const ValueSet one = Build(ValueSetKind::kFivePercent);
  ASSERT_EQ(one.stages.size(), 1u);
  EXPECT_EQ(one.stages[0].r1, 16.0f);
  // An empty design is valid input and gives an empty set, not an error.
  design_.clear();
  EXPECT_TRUE(Build(ValueSetKind::kOnePercent).stages.empty());
}

TEST(ToleranceTagTest, TagsOfTheKinds) {
  EXPECT_EQ(ToleranceTagOf(ValueSetKind::kExact), "");
  EXPECT_EQ(ToleranceTagOf(ValueSetKind::kFivePercent), " #UD 5%#");
  EXPECT_EQ(ToleranceTagOf(ValueSetKind::kOnePercent), " #UD 1%#");
}

}  // namespace
}  // namespace morvane
