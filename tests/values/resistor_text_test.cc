/*
 * Pins when a resistor value prints as open and when as a plain number. ResistorText returns the
 * text together with a flag, and the tests check that the two agree on both sides of
 * kOpenThreshold.
 */
#include "values/resistor_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace morvane {
namespace {

TEST(ResistorTextTest, OpenOnlyStrictlyAboveTheThreshold) {
  EXPECT_EQ(std::bit_cast<std::uint32_t>(kOpenThreshold), 0x60AD78ECu);  // 1.00000002E+20

  const ResistorTextResult open = ResistorText(1e23f);
  EXPECT_EQ(open.text, " Open");
  EXPECT_TRUE(open.open);

  // The second argument only gives the direction: this is the very next float above the threshold.
  const ResistorTextResult above = ResistorText(std::nextafter(kOpenThreshold, 1e30f));
  EXPECT_EQ(above.text, " Open");
  EXPECT_TRUE(above.open);

  const ResistorTextResult at = ResistorText(kOpenThreshold);
  EXPECT_EQ(at.text, " 1E+20");
  EXPECT_FALSE(at.open);
}

TEST(ResistorTextTest, OrdinaryValuesAreTheirNumberText) {
  const ResistorTextResult zero = ResistorText(0.0f);
  EXPECT_EQ(zero.text, " 0");
  EXPECT_FALSE(zero.open);
  EXPECT_EQ(ResistorText(15.8f).text, " 15.8");
  // A negative value is no error here, although NearestStandard refuses one.
  const ResistorTextResult negative = ResistorText(-220.0f);
  EXPECT_EQ(negative.text, "-220");
  EXPECT_FALSE(negative.open);
}

}  // namespace
}  // namespace morvane
