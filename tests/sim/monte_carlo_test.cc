#include "sim/monte_carlo.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/block_model.h"
#include "sim/circuit_reader.h"
#include "tests/sim/design_fixture.h"

namespace morvane::sim {
namespace {

class MonteCarlo : public ::testing::Test {
 protected:
  MonteCarlo() : file_(ReadCircuit(testing::DesignedCircuitFile({'L', 2, 10, 1000}), "mc.ckt")) {
    for (const Block& block : file_.blocks) models_.push_back(BuildBlockModel(block, file_.name));
    options_.trials = 3000;
    options_.w_scale = 6.283185307179586 * 1000;
  }
  YieldResult Yield(int block, const MonteCarloOptions& options) {
    return RunYield(models_[block], file_.stat->windows, options, nullptr);
  }
  CircuitFile file_;
  std::vector<BlockModel> models_;
  MonteCarloOptions options_;
};

TEST_F(MonteCarlo, RepeatsExactlyForTheSameSeed) {
  YieldResult a = Yield(2, options_), b = Yield(2, options_);
  EXPECT_EQ(a.passed, b.passed);
  MonteCarloOptions other = options_;
  other.seed += 1;
  EXPECT_NE(Yield(2, other).passed, a.passed);
  EXPECT_GT(a.passed, 0);
  EXPECT_LT(a.passed, a.trials);
}

TEST_F(MonteCarlo, UntaggedPartsDoNotMove) {
  // The exact block has no tolerance tags: every trial is the nominal circuit.
  YieldResult exact = Yield(0, options_);
  EXPECT_EQ(exact.passed, exact.trials);
  // Holding the capacitors leaves fewer parts to spread the 1 % block.
  MonteCarloOptions resistors = options_;
  resistors.resistors_only = true;
  EXPECT_GT(Yield(2, resistors).passed, Yield(2, options_).passed);
}

TEST_F(MonteCarlo, SpreadBracketsEveryTrial) {
  std::vector<double> f = {100, 1000, 3000};
  MonteCarloOptions few = options_;
  few.trials = 200;
  Spread spread = RunSpread(models_[1], f, few, nullptr);
  for (std::size_t i = 0; i < f.size(); ++i) EXPECT_LT(spread.min_db[i], spread.max_db[i]);
  Spread none = RunSpread(models_[0], f, few, nullptr);
  for (std::size_t i = 0; i < f.size(); ++i) EXPECT_EQ(none.min_db[i], none.max_db[i]);
}

TEST(WilsonInterval, KnownValues) {
  double low, high;
  WilsonInterval(50, 100, low, high);
  EXPECT_NEAR(low, 0.4038, 1e-4);
  EXPECT_NEAR(high, 0.5962, 1e-4);
  WilsonInterval(100, 100, low, high);
  EXPECT_NEAR(low, 0.9630, 1e-4);
  EXPECT_EQ(high, 1.0);
  WilsonInterval(0, 10, low, high);
  EXPECT_EQ(low, 0.0);
  EXPECT_NEAR(high, 0.2775, 1e-4);
}

}  // namespace
}  // namespace morvane::sim
