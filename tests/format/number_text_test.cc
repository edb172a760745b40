#include "format/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace morvane::format {
namespace {

struct TextCase {
  float value;
  const char* text;
};

void ExpectTexts(std::initializer_list<TextCase> cases) {
  for (const TextCase& c : cases) {
    EXPECT_EQ(NumberText(c.value), c.text) << "value " << static_cast<double>(c.value);
  }
}

TEST(NumberTextTest, FixedAndExponentForms) {
  ExpectTexts({
      {0.0f, " 0"},          {1000.0f, " 1000"},    {-4.0f, "-4"},        {0.5f, " .5"},
      {-0.5f, "-.5"},        {470.5f, " 470.5"},    {1e7f, " 1E+07"},     {1.5e7f, " 1.5E+07"},
      {1.25e-3f, " .00125"}, {1e-6f, " .000001"},   {1e-7f, " .0000001"}, {1.2e-7f, " 1.2E-07"},
      {1e-9f, " 1E-09"},     {1e9f, " 1E+09"},      {1e23f, " 1E+23"},    {1.0f, " 1"},
      {12.5f, " 12.5"},      {4.7e-9f, " 4.7E-09"}, {1e20f, " 1E+20"},
  });
}

TEST(NumberTextTest, NegativeZeroHasNoSign) { EXPECT_EQ(NumberText(-0.0f), " 0"); }

// The seventh digit is rounded by the eighth alone, upwards on a 5, after the
// exact value has been cut to 16 digits.
TEST(NumberTextTest, SeventhDigitRoundedByTheEighth) {
  ExpectTexts({
      {2.0f / 3.0f, " .6666667"},
      {1.0f / 3.0f, " .3333333"},
      {9999999.0f, " 9999999"},
      // Exactly 1.0078125 and 1234566.5: a library's round-half-even would
      // keep the even seventh digit.
      {1.0078125f, " 1.007813"},
      {1234566.5f, " 1234567"},
      {10000005.0f, " 1.000001E+07"},
      // Just below 5E-07: the carry runs through seven 9s to a single digit.
      {5e-7f, " .0000005"},
      {16777215.0f, " 1.677722E+07"},
      {-9999999.0f, "-9999999"},
  });
}

TEST(NumberTextTest, ExtremeMagnitudes) {
  ExpectTexts({
      {std::numeric_limits<float>::max(), " 3.402823E+38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
      {std::numeric_limits<float>::min(), " 1.175494E-38"},
      {-std::numeric_limits<float>::max(), "-3.402823E+38"},
  });
}

// The largest float below 0.1 is 0.0999999940...: seven 9s survive.
TEST(NumberTextTest, HairBelowAPowerOfTen) {
  EXPECT_EQ(NumberText(std::nextafter(0.1f, 0.0f)), " 9.999999E-02");
  EXPECT_EQ(NumberText(std::nextafter(1e7f, 0.0f)), " 9999999");
}

TEST(NumberTextTest, SixteenBitIntegers) {
  EXPECT_EQ(NumberText(std::int16_t{0}), " 0");
  EXPECT_EQ(NumberText(std::int16_t{7}), " 7");
  EXPECT_EQ(NumberText(std::int16_t{-4}), "-4");
  EXPECT_EQ(NumberText(std::int16_t{32767}), " 32767");
  EXPECT_EQ(NumberText(std::int16_t{-32768}), "-32768");
}

}  // namespace
}  // namespace morvane::format
