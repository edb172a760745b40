#include "format/decade.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace morvane::format {
namespace {

// The decade read off the exact decimal expansion (every digit of a float
// fits in 150): a second, independent way to the same exponent.
int DecadeFromDigits(float x) {
  char buffer[200];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(x),
                                 std::chars_format::scientific, 150)
                       .ptr;
  *end = '\0';
  return std::atoi(std::strchr(buffer, 'e') + 1);
}

float NearestToPowerOfTen(int k) {
  return std::strtof(("1e" + std::to_string(k)).c_str(), nullptr);
}

TEST(DecadeTest, FloatsAroundEveryPowerOfTen) {
  for (int k = -45; k <= 38; ++k) {
    const float p = NearestToPowerOfTen(k);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(DecadeFactor(k)), std::bit_cast<std::uint32_t>(p)) << k;
    for (const float x :
         {std::nextafter(p, 0.0f), p, std::nextafter(p, std::numeric_limits<float>::infinity())}) {
      if (x == 0.0f || std::isinf(x)) continue;
      EXPECT_EQ(DecadeOf(x), DecadeFromDigits(x)) << "x = " << static_cast<double>(x);
    }
  }
}

TEST(DecadeTest, NamedValues) {
  EXPECT_EQ(DecadeOf(1.0f), 0);
  EXPECT_EQ(DecadeOf(100.0f), 2);
  EXPECT_EQ(DecadeOf(1000.0f), 3);
  EXPECT_EQ(DecadeOf(9.99f), 0);
  EXPECT_EQ(DecadeOf(0.01f), -3);  // the single nearest to 0.01 lies below it
  EXPECT_EQ(DecadeOf(0.1f), -1);   // and the single nearest to 0.1 above
  EXPECT_EQ(DecadeOf(1e11f), 10);
  EXPECT_EQ(DecadeOf(1e20f), 20);
  EXPECT_EQ(DecadeOf(1e23f), 22);
  EXPECT_EQ(DecadeOf(std::numeric_limits<float>::denorm_min()), -45);
  EXPECT_EQ(DecadeOf(std::numeric_limits<float>::max()), 38);
}

// Multiplying by 0.1 in single precision would already be off at 10^-3.
TEST(DecadeTest, FactorIsTheSingleNearestNotARunningProduct) {
  EXPECT_EQ(std::bit_cast<std::uint32_t>(DecadeFactor(-3)), 0x3A83126Fu);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(DecadeFactor(22)), 0x64078678u);
  EXPECT_EQ(DecadeFactor(10), 1e10f);
}

// Outside their domain the decades throw standard exceptions, which
// morvane-sim reports as any other failure; the ends of the domain hold.
TEST(DecadeTest, OutsideTheFloatsThrowsAStandardException) {
  for (const float x : {0.0f, -0.0f, -1.0f, std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_THROW(DecadeOf(x), std::domain_error) << static_cast<double>(x);
  }
  for (const int k : {-46, 39, -1000, 1000}) EXPECT_THROW(DecadeFactor(k), std::out_of_range) << k;
  try {
    DecadeFactor(39);
    ADD_FAILURE() << "DecadeFactor(39) went on";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "10^39 lies outside the decades of a float (10^-45 to 10^38)");
  }
  EXPECT_EQ(DecadeFactor(kLowestDecade), 1e-45f);
  EXPECT_EQ(DecadeFactor(kHighestDecade), 1e38f);
}

}  // namespace
}  // namespace morvane::format
