/*
 * Checks the reader of comma-separated decimals, the three built-in value tables and the checks
 * made when a table is constructed. Where the exact float matters, values are compared by bit
 * pattern, so an error in the last place fails. The tables are called with an index that starts at
 * 1 for the value 1.
 */
#include "values/series.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace morvane {
namespace {

std::uint32_t Bits(float x) { return std::bit_cast<std::uint32_t>(x); }

TEST(SeriesTest, ReadDecimalRowGivesTheSingleNearestToEachDecimal) {
  // Blanks around a number and a trailing zero, as in 2.10, are accepted.
  const std::vector<float> row = ReadDecimalRow(" 1,1.2, 2.10 ,0.1,10");
  ASSERT_EQ(row.size(), 5u);
  EXPECT_EQ(Bits(row[0]), 0x3F800000u);
  EXPECT_EQ(Bits(row[1]), 0x3F99999Au);  // 1.2 rounds up to 1.20000005
  EXPECT_EQ(Bits(row[2]), 0x40066666u);  // 2.1 rounds down to 2.0999999
  EXPECT_EQ(Bits(row[3]), 0x3DCCCCCDu);
  EXPECT_EQ(Bits(row[4]), 0x41200000u);
}

TEST(SeriesTest, ReadDecimalRowRefusesWhatIsNoNumber) {
  // An empty field, characters left after a number and a wrong separator are each refused.
  EXPECT_THROW(ReadDecimalRow("1,,2"), std::invalid_argument);
  EXPECT_THROW(ReadDecimalRow("1,1.2x"), std::invalid_argument);
  EXPECT_THROW(ReadDecimalRow("1;2"), std::invalid_argument);
}

// Each table spans one decade, 1 to 10, with entry 0 holding 0.
TEST(SeriesTest, TablesHaveTheirEntryCountsAndDecade) {
  struct Expected {
    Series series;
    int highest;
  };
  // The highest index is one more than the series' number, since the closing 10 is an entry too:
  // 12 + 1, 24 + 1, 96 + 1.
  for (const Expected& e : {Expected{MakeE12(), 13}, Expected{MakeE24(), 25},
                            Expected{MakeE96(), 97}}) {
    // An assertion that stops the test, because the lines below index up to this entry.
    ASSERT_EQ(e.series.HighestIndex(), e.highest);
    EXPECT_EQ(e.series(0), 0.0f);
    EXPECT_EQ(e.series(1), 1.0f);
    EXPECT_EQ(e.series(e.highest), 10.0f);
    for (int i = 2; i <= e.highest; ++i) EXPECT_LT(e.series(i - 1), e.series(i)) << i;
  }
}

TEST(SeriesTest, EntriesAreTheSingleNearestToTheirDecimals) {
  const Series e12 = MakeE12();
  EXPECT_EQ(Bits(e12(2)), Bits(1.2f));
  EXPECT_EQ(Bits(e12(12)), Bits(8.2f));
  const Series e24 = MakeE24();
  EXPECT_EQ(Bits(e24(6)), Bits(1.6f));
  EXPECT_EQ(Bits(e24(24)), Bits(9.1f));
  const Series e96 = MakeE96();
  // First and last entry of each text line, so a lost or doubled line shows.
  const std::vector<std::pair<int, float>> samples = {
      {1, 1.0f},   {13, 1.33f}, {14, 1.37f}, {25, 1.78f}, {26, 1.82f}, {32, 2.10f},
      {37, 2.37f}, {38, 2.43f}, {49, 3.16f}, {50, 3.24f}, {61, 4.22f}, {62, 4.32f},
      {72, 5.49f}, {73, 5.62f}, {84, 7.32f}, {85, 7.5f},  {96, 9.76f}, {97, 10.0f},
  };
  for (const auto& [index, value] : samples) EXPECT_EQ(Bits(e96(index)), Bits(value)) << index;
}

TEST(SeriesTest, RefusesATableThatIsNotOneRisingDecade) {
  // The refused tables end at 2 instead of 10, fall from 3 to 2, and repeat 1. The last line shows
  // that the two ends alone are enough.
  EXPECT_THROW(Series({1.0f, 2.0f}), std::invalid_argument);
  EXPECT_THROW(Series({1.0f, 3.0f, 2.0f, 10.0f}), std::invalid_argument);
  EXPECT_THROW(Series({1.0f, 1.0f, 10.0f}), std::invalid_argument);
  EXPECT_NO_THROW(Series({1.0f, 10.0f}));
}

}  // namespace
}  // namespace morvane
