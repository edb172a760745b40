#include "values/value_set.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "values/number_text.h"
#include "values/resistor_text.h"

namespace morvane {
namespace {

std::uint32_t Bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// Stage 1 has gain 1 (open R3, shorted R4); stage 2 has ordinary resistors and
// a huge R2 that must still be rounded: the open test is for R3 alone.
class ValueSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    design_(kRowC1, 1) = 4.75e-9f;  // not an E12 value: must not be rounded
    design_(kRowC2, 1) = 1e-8f;
    design_(kRowR1, 1) = 15.9f;
    design_(kRowR2, 1) = 1000.0f;
    design_(kRowR3, 1) = 1e23f;
    design_(kRowR4, 1) = 0.0f;
    design_(kRowC1, 2) = 3.3e-9f;
    design_(kRowC2, 2) = 3.3e-9f;
    design_(kRowR1, 2) = 2.36e4f;
    design_(kRowR2, 2) = 1.23e20f;
    design_(kRowR3, 2) = 1.23e20f;  // at or above the threshold: open, kept
    design_(kRowR4, 2) = 15.9f;
  }

  ValueSet Build(ValueSetKind kind, int n = 2) {
    BuildValueSet(kind, design_, n, e24_, e96_, set_);
    return set_;
  }

  const Series e24_ = MakeE24();
  const Series e96_ = MakeE96();
  StageMatrix design_;
  ValueSet set_;
};

TEST_F(ValueSetTest, ResistorsRoundToTheSeriesOfTheKind) {
  const ValueSet five = Build(ValueSetKind::kFivePercent);
  EXPECT_EQ(five.tolerance_tag, " #UD 5%#");
  EXPECT_EQ(five.values(kRowR1, 1), 16.0f);
  EXPECT_EQ(five.values(kRowR2, 1), 1000.0f);
  EXPECT_EQ(Bits(five.values(kRowR1, 2)), Bits(2.4f * 1e4f));
  EXPECT_EQ(ResistorText(five.values(kRowR4, 2)).text, " 16");
  EXPECT_EQ(NumberText(five.values(kRowR2, 2)), " 1.2E+20");

  const ValueSet one = Build(ValueSetKind::kOnePercent);
  EXPECT_EQ(one.tolerance_tag, " #UD 1%#");
  EXPECT_EQ(ResistorText(one.values(kRowR1, 1)).text, " 15.8");
  EXPECT_EQ(one.values(kRowR2, 1), 1000.0f);
  EXPECT_EQ(ResistorText(one.values(kRowR1, 2)).text, " 23700");
  EXPECT_EQ(NumberText(one.values(kRowR2, 2)), " 1.24E+20");
}

TEST_F(ValueSetTest, OpenR3ShortR4AndCapacitorsAreKeptInEveryKind) {
  for (const ValueSetKind kind :
       {ValueSetKind::kExact, ValueSetKind::kFivePercent, ValueSetKind::kOnePercent}) {
    const ValueSet set = Build(kind);
    EXPECT_EQ(Bits(set.values(kRowR3, 1)), Bits(1e23f));
    EXPECT_TRUE(ResistorText(set.values(kRowR3, 1)).open);
    EXPECT_EQ(Bits(set.values(kRowR3, 2)), Bits(1.23e20f));
    EXPECT_EQ(Bits(set.values(kRowR4, 1)), 0u);
    for (const int stage : {1, 2}) {
      EXPECT_EQ(Bits(set.values(kRowC1, stage)), Bits(design_(kRowC1, stage)));
      EXPECT_EQ(Bits(set.values(kRowC2, stage)), Bits(design_(kRowC2, stage)));
    }
  }
}

TEST_F(ValueSetTest, R3JustBelowTheThresholdIsRounded) {
  design_(kRowR3, 2) = std::nextafter(kOpenThreshold, 0.0f);
  EXPECT_EQ(Bits(Build(ValueSetKind::kFivePercent).values(kRowR3, 2)), Bits(kOpenThreshold));
  design_(kRowR3, 2) = kOpenThreshold;
  EXPECT_EQ(Bits(Build(ValueSetKind::kFivePercent).values(kRowR3, 2)), Bits(kOpenThreshold));
}

TEST_F(ValueSetTest, ExactAfterARoundedKindRestoresTheDesign) {
  Build(ValueSetKind::kOnePercent);
  const ValueSet exact = Build(ValueSetKind::kExact);
  EXPECT_EQ(exact.tolerance_tag, "");
  for (int row = kRowC1; row <= kRowR4; ++row) {
    for (const int stage : {1, 2}) {
      EXPECT_EQ(Bits(exact.values(row, stage)), Bits(design_(row, stage))) << row << "," << stage;
    }
  }
  const ValueSet five = Build(ValueSetKind::kFivePercent);
  EXPECT_EQ(five.values.value, Build(ValueSetKind::kFivePercent).values.value);
}

TEST_F(ValueSetTest, OnlyStagesOneToNAreWritten) {
  set_.values(kRowR1, 2) = 7.0f;
  set_.values(kRowR1, 0) = 5.0f;
  Build(ValueSetKind::kExact, 1);
  EXPECT_EQ(set_.values(kRowR1, 1), 15.9f);
  EXPECT_EQ(set_.values(kRowR1, 2), 7.0f);
  EXPECT_EQ(set_.values(kRowR1, 0), 5.0f);
  EXPECT_THROW(Build(ValueSetKind::kExact, kMaxStages + 1), std::logic_error);
}

TEST(ToleranceTagTest, TagsOfTheKinds) {
  EXPECT_EQ(ToleranceTagOf(ValueSetKind::kExact), "");
  EXPECT_EQ(ToleranceTagOf(ValueSetKind::kFivePercent), " #UD 5%#");
  EXPECT_EQ(ToleranceTagOf(ValueSetKind::kOnePercent), " #UD 1%#");
}

}  // namespace
}  // namespace morvane
