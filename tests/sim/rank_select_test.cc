#include "sim/trials/rank_select.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "sim/trials/random.h"

namespace morvane::sim {
namespace {

// The values at these ranks come out bit for bit as a full sort places
// them, over sets that bucket unevenly: random gains, heavy ties, both
// signs, infinities, subnormals beside huge values, one value, and a set
// with zeros of both signs (left to nth_element, which compares them equal).
TEST(ValuesAtRanks, AreThoseOfTheSortedValues) {
  Random random(7);
  std::vector<std::vector<double>> sets;
  std::vector<double> gains, ties, signs, wide;
  for (int i = 0; i < 10000; ++i) gains.push_back(std::pow(10.0, 1.66 + 0.05 * random.Symmetric()));
  for (int i = 0; i < 5000; ++i) ties.push_back(std::floor(4 * random.Symmetric()) + 0.5);
  for (int i = 0; i < 3001; ++i) signs.push_back(1e3 * random.Symmetric() + 1e-9);
  signs.push_back(INFINITY);
  signs.push_back(-INFINITY);
  for (int i = 0; i < 2000; ++i)
    wide.push_back(std::ldexp(1 + random.Symmetric(), static_cast<int>(2000 * random.Symmetric())));
  wide.push_back(5e-324);
  sets = {gains, ties, signs, wide, {42.0}, {0.0, -0.0, 1.0, -1.0, 0.0}};
  for (std::size_t s = 0; s < sets.size(); ++s) {
    std::vector<double> sorted = sets[s];
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    const std::vector<std::size_t> ranks = {n - 1, 0, n / 2, n / 100, n * 99 / 100, n / 2};
    std::vector<double> values = sets[s];
    const std::vector<double> found = ValuesAtRanks(values, ranks);
    ASSERT_EQ(found.size(), ranks.size());
    for (std::size_t r = 0; r < ranks.size(); ++r) {
      if (sorted[ranks[r]] == 0) {
        EXPECT_EQ(found[r], 0) << "set " << s << " rank " << ranks[r];
        continue;
      }
      EXPECT_EQ(std::bit_cast<std::uint64_t>(found[r]), std::bit_cast<std::uint64_t>(sorted[ranks[r]]))
          << "set " << s << " rank " << ranks[r];
    }
  }
  std::vector<double> none;
  EXPECT_TRUE(ValuesAtRanks(none, {}).empty());
}

}  // namespace
}  // namespace morvane::sim
