// McNemar's exact test, which decides whether --optimize's choice gains on
// the file's parts beyond chance: against binomial tails worked by hand and,
// for large counts, the normal approximation.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/trials/paired_test.h"

namespace morvane::sim {
namespace {

TEST(PairedTest, ExactPValuesAreTwiceTheBinomialTail) {
  const struct {
    std::int64_t a, b;
    double p;
  } cases[] = {
      {0, 0, 1},
      {3, 3, 1},
      {4, 3, 1},                       // an odd split as even as it can be
      {5, 0, 2.0 / 32},                // 0.0625: five of five is not enough
      {0, 6, 2.0 / 64},                // 0.03125: six of six is
      {8, 2, 2.0 * 56 / 1024},         // C(10,8) + C(10,9) + C(10,10) = 56
      {17, 5, 2.0 * 35443 / 4194304},  // C(22, 17..22) = 35443, over 2^22
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " against " + std::to_string(c.b));
    EXPECT_NEAR(McNemarExactP(c.a, c.b), c.p, c.p * 1e-12);
    EXPECT_EQ(McNemarExactP(c.a, c.b), McNemarExactP(c.b, c.a));
  }
  EXPECT_THROW(McNemarExactP(-1, 3), std::invalid_argument);
}

// Where the counts are large the split is nearly normal: z with the
// continuity correction, two-sided.
TEST(PairedTest, LargeCountsAgreeWithTheNormalApproximation) {
  const struct {
    std::int64_t a, b;
  } cases[] = {{5100, 4900}, {2300, 2000}, {50005000, 49995000}};
  for (const auto& c : cases) {
    const double n = static_cast<double>(c.a + c.b);
    const double z = (std::fabs(static_cast<double>(c.a - c.b)) - 1) / std::sqrt(n);
    const double normal = std::erfc(z / std::sqrt(2.0));
    EXPECT_NEAR(McNemarExactP(c.a, c.b), normal, normal * 0.01) << c.a << " against " << c.b;
  }
  // Far in the tail the p-value underflows to 0, still a clear verdict.
  EXPECT_EQ(McNemarExactP(0, 10000), 0);
}

TEST(PairedTest, OnlyTheTrialsWhereTheTwoDifferCount) {
  // 6 trials pass only with the second, 0 only with the first, 4 with both
  // or neither: 2/64, significant.
  const std::vector<std::uint8_t> first = {1, 0, 0, 0, 0, 0, 0, 1, 0, 1};
  const std::vector<std::uint8_t> second = {1, 1, 1, 1, 1, 1, 1, 1, 0, 1};
  PairedTest test = ComparePaired(first, second);
  EXPECT_EQ(test.only_first, 0);
  EXPECT_EQ(test.only_second, 6);
  EXPECT_DOUBLE_EQ(test.p_value, 2.0 / 64);
  EXPECT_TRUE(test.SecondBetter());
  EXPECT_FALSE(test.Even());
  // The other way round the second is worse: never "better".
  PairedTest reverse = ComparePaired(second, first);
  EXPECT_FALSE(reverse.SecondBetter());
  EXPECT_FALSE(reverse.Even());
  // Five of five is chance at 95 %.
  PairedTest five = ComparePaired({0, 0, 0, 0, 0}, {1, 1, 1, 1, 1});
  EXPECT_FALSE(five.SecondBetter());
  EXPECT_TRUE(five.Even());
  EXPECT_THROW(ComparePaired({1}, {1, 0}), std::invalid_argument);
}

}  // namespace
}  // namespace morvane::sim
