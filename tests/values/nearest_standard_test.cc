#include "values/nearest_standard.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "format/number_text.h"
#include "platform/fatal_error.h"

namespace morvane {
namespace {

std::uint32_t Bits(float x) { return std::bit_cast<std::uint32_t>(x); }

class NearestStandardTest : public ::testing::Test {
 protected:
  const format::Series e12_ = format::MakeE12();
  const format::Series e24_ = format::MakeE24();
  const format::Series e96_ = format::MakeE96();
};

struct SearchCase {
  float x;
  const format::Series* series;
  Rounding mode;
  const char* text;    // the result as printed
  std::uint32_t bits;  // the result exactly: entry times decade factor, rounded once
};

TEST_F(NearestStandardTest, SearchTable) {
  constexpr Rounding kN = Rounding::kNearest;
  constexpr Rounding kL = Rounding::kNextLower;
  const SearchCase cases[] = {
      {0.0f, &e24_, kN, " 0", 0x00000000u},
      {10.0f, &e12_, kN, " 10", 0x41200000u},
      {100.0f, &e12_, kN, " 100", 0x42C80000u},  // an exact power is its own decade
      {1000.0f, &e12_, kN, " 1000", 0x447A0000u},
      {4700.0f, &e12_, kN, " 4700", 0x4592E000u},
      {10.0f / 3.0f, &e12_, kN, " 3.3", 0x40533333u},
      {1.35f, &e12_, kN, " 1.5", 0x3FC00000u},  // a tie goes up
      {9.5f, &e12_, kN, " 10", 0x41200000u},
      {0.47f, &e12_, kN, " .47", 0x3EF0A3D7u},
      {8.0f, &e12_, kL, " 6.8", Bits(6.8f)},
      {9.99f, &e12_, kL, " 8.2", Bits(8.2f)},
      {1.19f, &e12_, kL, " 1", 0x3F800000u},
      {15.9f, &e24_, kN, " 16", 0x41800000u},
      {15.9f, &e96_, kN, " 15.8", 0x417CCCCDu},
      {9.8f, &e96_, kN, " 9.76", 0x411C28F6u},
      {1.25f, &e24_, kN, " 1.3", Bits(1.3f)},  // a tie in single precision too
      {1.15f, &e24_, kN, " 1.1", Bits(1.1f)},  // 1.15 lies nearer 1.1 as a float
      {1.55f, &e24_, kN, " 1.5", 0x3FC00000u},
      {1e20f, &e24_, kN, " 1E+20", Bits(1e20f)},
      {1.2f, &e12_, kL, " 1.2", Bits(1.2f)},  // an entry begins its interval
  };
  for (const SearchCase& c : cases) {
    const float result = NearestStandard(c.x, c.mode, *c.series);
    EXPECT_EQ(format::NumberText(result), c.text) << "x = " << static_cast<double>(c.x);
    EXPECT_EQ(Bits(result), c.bits) << "x = " << static_cast<double>(c.x);
  }
}

// A hair below a power of ten the mantissa rounds to 10: nearest gives ten
// times the decade factor as computed, next lower the last entry below 10.
TEST_F(NearestStandardTest, MantissaThatRoundsToTen) {
  const float below_tenth = std::nextafter(0.1f, 0.0f);  // decade 10^-2
  EXPECT_EQ(Bits(NearestStandard(below_tenth, Rounding::kNearest, e12_)), 0x3DCCCCCCu);
  EXPECT_EQ(format::NumberText(NearestStandard(below_tenth, Rounding::kNearest, e12_)),
            " 9.999999E-02");
  EXPECT_EQ(Bits(NearestStandard(below_tenth, Rounding::kNextLower, e12_)), 0x3DA7EF9Du);

  EXPECT_EQ(Bits(NearestStandard(1e11f, Rounding::kNearest, e12_)), 0x51BA43B7u);
  EXPECT_EQ(Bits(NearestStandard(1e11f, Rounding::kNextLower, e12_)), 0x5198BCA5u);  // 8.2E+10

  EXPECT_EQ(Bits(NearestStandard(1e23f, Rounding::kNearest, e24_)), 0x65A96816u);
  EXPECT_EQ(Bits(NearestStandard(1e23f, Rounding::kNextLower, e24_)), 0x659A28F6u);  // 9.1E+22
  EXPECT_EQ(Bits(NearestStandard(1e23f, Rounding::kNextLower, e96_)), 0x65A55741u);  // 9.76E+22
}

// Around every power of ten and across the normal float range the result
// stays in the value's neighbourhood: never 0, never a decade off. (Subnormal
// decades are too coarse for the bound and hold no component value.)
TEST_F(NearestStandardTest, ResultStaysNearTheValueEverywhere) {
  auto check = [&](float x) {
    for (const format::Series* series : {&e12_, &e24_, &e96_}) {
      for (const Rounding mode : {Rounding::kNearest, Rounding::kNextLower}) {
        const float r = NearestStandard(x, mode, *series);
        ASSERT_TRUE(r >= 0.79f * x && r <= 1.12f * x)
            << "x = " << static_cast<double>(x) << " gives " << static_cast<double>(r);
      }
    }
  };
  for (int k = -37; k <= 38; ++k) {
    const float p = std::strtof(("1e" + std::to_string(k)).c_str(), nullptr);
    for (float x :
         {std::nextafter(p, 0.0f), p, std::nextafter(p, std::numeric_limits<float>::infinity())}) {
      if (std::isfinite(x)) check(x);
    }
  }
  for (float x = std::numeric_limits<float>::min(); std::isfinite(x); x *= 1.0137f) check(x);
}

TEST_F(NearestStandardTest, NegativeValueIsABrokenPrecondition) {
  for (const float x :
       {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    try {
      NearestStandard(x, Rounding::kNearest, e24_);
      ADD_FAILURE() << x << " was mapped";
    } catch (const FatalError& failure) {
      EXPECT_EQ(failure.message, "Internal error");
      EXPECT_EQ(failure.where, "NearestStandard");
    }
  }
  EXPECT_EQ(NearestStandard(-0.0f, Rounding::kNearest, e24_), 0.0f);
}

}  // namespace
}  // namespace morvane
