/*
 * Checks the E12, E24 and E96 tables that the Make functions build, then the predicate that
 * accepts or rejects a raw table. The tables are tested first for shape, then for exact values at
 * chosen indices. The predicate is run on small hand-made vectors, most of which break the shape
 * in one way.
 */
#include "format/series.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace morvane::format {
namespace {

// Comparing bit patterns demands the very same single, so an entry one step off in its last place
// fails.
std::uint32_t Bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// Each table spans one decade, 1 to 10, with entry 0 holding 0.
TEST(SeriesTest, TablesHaveTheirEntryCountsAndDecade) {
  struct Expected {
    Series series;
    int highest;
  };
  for (const Expected& e :
       {Expected{MakeE12(), 13}, Expected{MakeE24(), 25}, Expected{MakeE96(), 97}}) {
    // The closing 10 adds one to the values per decade: 12 + 1 = 13 for E12. A mismatch ends the
    // test here, before e.highest is used as an index.
    ASSERT_EQ(e.series.HighestIndex(), e.highest);
    EXPECT_EQ(e.series(0), 0.0f);
    EXPECT_EQ(e.series(1), 1.0f);
    EXPECT_EQ(e.series(e.highest), 10.0f);
    // Strictly less, so a repeated entry fails as well as a falling one.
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

TEST(SeriesTest, OnlyOneRisingDecadeWithALeadingZeroIsASeries) {
  struct Case {
    std::vector<float> table;
    bool decade;
  };
  const std::vector<Case> cases = {
      {{0, 1, 10}, true},
      {{0, 1, 2.2f, 4.7f, 10}, true},
      {{1, 10}, false},           // no entry 0
      {{0.5f, 1, 10}, false},     // entry 0 not 0
      {{0, 1, 2}, false},         // does not reach 10
      {{0, 2, 10}, false},        // does not start at 1
      {{0, 1, 3, 2, 10}, false},  // falls
      {{0, 1, 1, 10}, false},     // repeats
      {{0, 1, 10, 10}, false},
      {{0, 1}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    // The printed table tells which case failed, as the cases have no names.
    EXPECT_EQ(IsOneRisingDecade(c.table), c.decade) << ::testing::PrintToString(c.table);
  }
}

}  // namespace
}  // namespace morvane::format
