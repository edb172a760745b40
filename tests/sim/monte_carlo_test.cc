#include "sim/trials/monte_carlo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/read/circuit_reader.h"
#include "sim/solve/block_model.h"
#include "sim/solve/block_solver.h"
#include "sim/trials/parallel_tasks.h"
#include "sim/trials/random.h"
#include "sim/trials/trial_solver.h"
#include "tests/sim/design_fixture.h"
#include "tests/sim/independent_draws.h"

namespace morvane::sim {
namespace {

// Holds a two-stage low-pass of gain 10 at 1 kHz, with models_[i] built from file_.blocks[i]: 0 is
// the exact block, 1 and 2 have tolerances. The w_scale must follow the design's frequency if that
// changes.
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
  EXPECT_TRUE(a.passes.empty());  // kept only when asked for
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

// The band is the 1st and 99th percentile of the same trials' gains by
// nearest rank (of n stable trials, the ceil(0.01 n)-th and ceil(0.99 n)-th
// smallest); an untagged block has no band at all.
TEST_F(MonteCarlo, SpreadIsTheOneToNinetyNinePercentBandOfItsTrials) {
  std::vector<double> f = {100, 1000, 3000};
  MonteCarloOptions few = options_;
  few.trials = 200;
  Spread spread = RunSpread(models_[1], f, few, nullptr);
  SpreadGains gains = RunSpreadGains(models_[1], f, few, nullptr);
  ASSERT_EQ(gains.unstable, spread.unstable);
  for (std::size_t i = 0; i < f.size(); ++i) {
    std::vector<double> sorted = gains.db[i];
    // Unstable trials have no gain in the list. With all 200 stable the ranks are 2 and 198, at
    // indexes 1 and 197.
    const std::size_t n = 200u - static_cast<std::size_t>(gains.unstable);
    ASSERT_EQ(sorted.size(), n);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(spread.low_db[i], sorted[static_cast<std::size_t>(std::ceil(0.01 * n)) - 1]) << f[i];
    EXPECT_EQ(spread.high_db[i], sorted[static_cast<std::size_t>(std::ceil(0.99 * n)) - 1]) << f[i];
    EXPECT_LT(spread.low_db[i], spread.high_db[i]);
  }
  Spread none = RunSpread(models_[0], f, few, nullptr);
  for (std::size_t i = 0; i < f.size(); ++i) EXPECT_EQ(none.low_db[i], none.high_db[i]);
}

// Every trial solved in full, one after another: the yield the reduced
// sections must reproduce exactly, pass for pass and unstable for unstable.
YieldResult TrialByTrial(const BlockModel& model, const std::vector<Window>& windows,
                         const MonteCarloOptions& options) {
  BlockSolver solver(model, SolveMode::kSections);
  testing::IndependentDraws draws(model, options);
  YieldResult result;
  for (int trial = 0; trial < options.trials; ++trial) {
    const std::vector<double>& values = draws.Trial(trial);
    bool pass = true, stable = true;
    for (std::size_t w = 0; w < windows.size() && pass; ++w) {
      double omega = 6.283185307179586 * windows[w].frequency;
      if (!solver.Solve(Complex(0, omega), values, true)) {
        pass = false;
        break;
      }
      double db = 20 * std::log10(std::abs(solver.gain()));
      if (w == 0 && !solver.Stable(values, options.w_scale))
        stable = pass = false;
      else if (!(db >= windows[w].low_db && db <= windows[w].high_db))
        pass = false;
    }
    result.passed += pass;
    result.unstable += !stable;
    result.passes.push_back(pass);
  }
  return result;
}

TEST(MonteCarloYield, MatchesEveryTrialSolvedInFull) {
  struct Case {
    testing::DesignRequest design;
    int block;
    bool resistors_only;
    double resistors = -1, capacitors = -1;
    Distribution distribution = Distribution::kUniform;
  };
  for (Case c : {Case{{'L', 2, 1000, 1000}, 1, false}, Case{{'L', 4, 10, 1000}, 2, false},
                 Case{{'H', 3, 10, 50}, 1, true}, Case{{'H', 2, 100, 50000}, 1, false},
                 Case{{'L', 3, 10, 1000}, 2, false, -1, 0.05, Distribution::kNormal},
                 Case{{'H', 2, 10, 1000}, 1, true, 0.01, -1, Distribution::kNormal},
                 Case{{'L', 2, 10, 1000}, 0, false, 0.05, 0.05}}) {
    CircuitFile file = ReadCircuit(testing::DesignedCircuitFile(c.design), "mc.ckt");
    BlockModel model = BuildBlockModel(file.blocks[c.block], file.name);
    MonteCarloOptions options;
    options.trials = 1501;  // not a whole number of lanes
    options.resistors_only = c.resistors_only;
    options.resistor_tolerance = c.resistors;
    options.capacitor_tolerance = c.capacitors;
    options.distribution = c.distribution;
    options.keep_passes = true;
    options.w_scale = 6.283185307179586 * c.design.fc;
    YieldResult expected = TrialByTrial(model, file.stat->windows, options);
    // The closed form's base code, and its AVX2 code where the processor
    // has it: the same counts, and every trial's gain the same bits.
    std::vector<float> base_gains;
    for (bool base : {true, false}) {
      options.base_code = base;
      const char* code = base ? "base code" : "widest code";
      YieldResult got = RunYield(model, file.stat->windows, options, nullptr);
      EXPECT_EQ(got.passed, expected.passed) << model.name << ", " << code;
      EXPECT_EQ(got.unstable, expected.unstable) << model.name << ", " << code;
      EXPECT_EQ(got.trials, options.trials);
      // Each trial's verdict, in trial order whatever thread solved it.
      EXPECT_EQ(got.passes, expected.passes) << model.name << ", " << code;
      ASSERT_EQ(got.gain_power.size(), static_cast<std::size_t>(options.trials));
      if (base)
        base_gains = got.gain_power;
      else
        EXPECT_EQ(std::memcmp(got.gain_power.data(), base_gains.data(),
                              base_gains.size() * sizeof(float)),
                  0)
            << model.name;
    }
    if (c.design.gain == 1000) {
      EXPECT_GT(expected.unstable, 0);
    }
    // The exact block has no tags: what the run buys does not reach it.
    if (c.block == 0) {
      EXPECT_EQ(expected.passed, options.trials);
    }
  }
}

// The variant judges the same trials with other tolerances: its counts are
// those of a run on the file with the capacitors re-tagged 5 %, and the
// run's own stay what they are alone.
TEST(MonteCarloYield, AVariantIsTheSameTrialsWithOtherParts) {
  const std::string text = testing::DesignedCircuitFile({'L', 2, 10, 1000});
  std::string retagged = text;
  for (std::size_t at = retagged.find("CAP"); at != std::string::npos;
       at = retagged.find("CAP", at + 1)) {
    const std::size_t tag = retagged.find("#UD 1%#", at);
    if (tag != std::string::npos && tag < retagged.find('\n', at)) retagged.replace(tag, 7, "#UD 5%#");
  }
  ASSERT_NE(retagged, text);
  CircuitFile file = ReadCircuit(text, "one.ckt"), five = ReadCircuit(retagged, "five.ckt");
  BlockModel model = BuildBlockModel(file.blocks[2], file.name);
  BlockModel five_model = BuildBlockModel(five.blocks[2], five.name);
  MonteCarloOptions options;
  options.trials = 3001;
  options.w_scale = 6.283185307179586 * 1000;
  MonteCarloOptions variant = options;
  variant.capacitor_tolerance = 0.05;
  for (int threads : {1, 3}) {
    options.threads = threads;
    YieldRun run(model, file.stat->windows, options, &variant);
    RunTasks(run.threads(), run.threads(), [&](int) { run.Work(nullptr); });
    const YieldResult alone = RunYield(model, file.stat->windows, options, nullptr);
    const YieldResult retagged_run = RunYield(five_model, five.stat->windows, options, nullptr);
    EXPECT_EQ(run.Result().passed, alone.passed);
    EXPECT_EQ(run.VariantResult().passed, retagged_run.passed);
    EXPECT_EQ(run.VariantResult().unstable, retagged_run.unstable);
    EXPECT_LT(retagged_run.passed, alone.passed * 0.7) << "5 % capacitors spread the gain wider";
  }
}

// The values are those of a 95 % interval, z = 1.96: for 100 of 100 the lower end is 100 / (100 +
// 3.84) = 0.9630. The ends at 0 and 1 must be exact.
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
