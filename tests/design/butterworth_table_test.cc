#include "design/butterworth_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace morvane {
namespace {

// The handbook's coefficients, in whatever order they are printed, are those
// of a Butterworth polynomial of order 2N: 2·sin((2j − 1)·π / (4N)), to 0.1 %.
TEST(ButterworthTable, EachRowHoldsTheDampingOfItsOrder) {
  const ButterworthTable table = MakeButterworthTable();
  for (int n = 1; n <= 4; ++n) {
    std::vector<double> printed;
    for (int k = 1; k <= n; ++k) printed.push_back(table(n, k));
    std::sort(printed.begin(), printed.end());
    for (int j = 1; j <= n; ++j) {
      const double exact = 2 * std::sin((2 * j - 1) * std::numbers::pi / (4 * n));
      EXPECT_NEAR(printed[j - 1] / exact, 1, 1e-3) << "N = " << n << ", j = " << j;
    }
  }
  // The printed order, which the stage printout follows.
  EXPECT_EQ(table(2, 1), 0.7649f);
  EXPECT_EQ(table(3, 3), 1.414f);
  EXPECT_EQ(table(4, 4), 1.111f);
}

}  // namespace
}  // namespace morvane
