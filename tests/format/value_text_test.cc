#include "format/value_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace morvane::format {
namespace {

float FromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// A capacitance is multiplied by the single 1E+9, never divided by 1E-9:
// the stored farads of a high-pass stage's 100 nF (100 times the single
// 1E-9) are written 99.99999, as morvane always has, and division would
// change the text of these values.
TEST(ValueTextTest, CapacitorsAreWrittenInNanofaradsByOneMultiplication) {
  struct Case {
    std::uint32_t farads_bits;
    const char* text;
  };
  const Case cases[] = {
      {0x33d6bf94u, "99.99999"},  // 100 x 1E-9 (single): division gives 100
      {0x355c1df8u, "819.9999"},  // 820 x 1E-9 (single)
      {0x2cef40f5u, ".0068"},     // 0.0068 x 1E-9 (single): division gives 6.800001E-03
      {0x3c06594bu, "8200000"},   // 8.2E+06 x 1E-9 (single): division gives 8200001
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CapacitanceText(FromBits(c.farads_bits)), c.text) << c.text;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(Nanofarads(FromBits(c.farads_bits))),
              std::bit_cast<std::uint32_t>(FromBits(c.farads_bits) * 1e9f))
        << c.text;
  }
  EXPECT_EQ(CapacitanceText(1e-7f), "100");
  EXPECT_STREQ(kCapacitanceUnit, "nF");
}

TEST(ValueTextTest, ResistorsAreTheirNumberTextWithoutTheSign) {
  EXPECT_EQ(ResistanceText(41614.57f), "41614.57");
  EXPECT_EQ(ResistanceText(1000.0f), "1000");
  EXPECT_EQ(ResistanceText(1.5e7f), "1.5E+07");
  EXPECT_EQ(ResistanceText(0.5f), ".5");
}

}  // namespace
}  // namespace morvane::format
