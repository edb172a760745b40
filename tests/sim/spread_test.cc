#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/read/circuit_reader.h"
#include "sim/read/sweep_points.h"
#include "sim/solve/block_solver.h"
#include "sim/solve/response_units.h"
#include "sim/study/analysis.h"
#include "sim/trials/monte_carlo.h"
#include "sim/trials/random.h"
#include "sim/trials/spread_figures.h"
#include "sim/trials/trial_solver.h"
#include "tests/sim/design_fixture.h"

namespace morvane::sim {
namespace {

using testing::DesignedCircuitFile;

// Each trial's STAT gain as the yield run keeps it is that trial's: drawn
// again from its chunk's stream and solved; the percentiles are the sorted
// trials' at their ranks, whatever the threads.
TEST(Spread, YieldRunKeepsEachTrialsGain) {
  CircuitFile file = ReadCircuit(DesignedCircuitFile({'L', 2, 10, 1000}), "g10.ckt");
  BlockModel model = BuildBlockModel(file.blocks[1], file.name);
  MonteCarloOptions options;
  options.trials = 1000;
  options.w_scale = kTwoPi * 1000;
  const Window& window = file.stat->windows.front();
  std::vector<float> one;
  std::vector<double> db;
  for (int threads : {1, 4}) {
    options.threads = threads;
    YieldResult result = RunYield(model, file.stat->windows, options, nullptr);
    ASSERT_EQ(result.gain_power.size(), 1000u);
    // The 5 % block's high-Q stage: a few trials are unstable, and unknown.
    EXPECT_EQ(std::count_if(result.gain_power.begin(), result.gain_power.end(),
                            [](float v) { return std::isnan(v); }),
              result.unstable);
    EXPECT_GT(result.unstable, 0);
    if (one.empty()) {
      one = result.gain_power;
      db = StatGainsDb(result);
    }
    EXPECT_EQ(std::memcmp(one.data(), result.gain_power.data(), one.size() * sizeof(float)), 0)
        << threads;
  }
  BlockSolver solver(model, SolveMode::kSections);
  const std::size_t parts = model.nominal.size();
  std::vector<double> values(parts);
  for (int chunk = 0; chunk * kYieldChunkTrials < options.trials; ++chunk) {
    Random random = Random::ForStream(options.seed, static_cast<std::uint64_t>(chunk));
    for (int t = 0; t < kYieldChunkTrials && chunk * kYieldChunkTrials + t < options.trials; ++t) {
      for (std::size_t p = 0; p < parts; ++p)
        values[p] = model.nominal[p] * (1 + model.tolerance[p] * random.Symmetric());
      ASSERT_TRUE(solver.Solve(Complex(0, kTwoPi * window.frequency), values, true));
      if (!solver.Stable(values, options.w_scale)) continue;
      EXPECT_NEAR(db[static_cast<std::size_t>(chunk * kYieldChunkTrials + t)],
                  Decibels(solver.gain()), 1e-5);
    }
  }
  std::vector<float> sorted;
  std::copy_if(one.begin(), one.end(), std::back_inserter(sorted),
               [](float v) { return !std::isnan(v); });
  std::sort(sorted.begin(), sorted.end());
  const std::vector<double> gains(one.begin(), one.end());
  for (double percent : {1.0, 50.0, 99.0}) {
    auto rank =
        static_cast<std::size_t>(std::ceil(percent / 100 * static_cast<double>(sorted.size())));
    EXPECT_EQ(Percentile(gains, percent), sorted[rank - 1]) << percent;
    // The report's decibels: the same rank among the trials' gains in dB.
    EXPECT_NEAR(10 * std::log10(Percentile(gains, percent)), Percentile(db, percent), 1e-12)
        << percent;
  }
}

// The plotted spread's trials solved in closed form four at a time are the
// trials drawn one by one and solved by the nodal solver: the same draws,
// the same unstable ones left out, the gains to 1e-9 dB at every frequency,
// whatever the code the closed form runs; a block the closed form does not
// take (op-amps with a gain-bandwidth) gets the nodal solver's own.
TEST(Spread, TheClosedFormSpreadIsTheNodalSolversOne) {
  const std::vector<double> hz = {10, 300, 800, 1000, 1300, 5000, 20000};
  for (bool poles : {false, true})
    for (bool base_code : {false, true}) {
      SCOPED_TRACE(std::string(poles ? "GBW 1 MHz" : "flat gains") + (base_code ? ", base code" : ""));
      CircuitFile file = ReadCircuit(DesignedCircuitFile({'L', 2, 10, 1000}), "g10.ckt");
      if (poles) ApplyOpAmpDefaults(file, 1e6, 0);
      const BlockModel model = BuildBlockModel(file.blocks[1], file.name);
      EXPECT_EQ(TrialSolver(model).usable(), !poles);
      MonteCarloOptions options;
      options.trials = 203;  // a last short group
      options.w_scale = kTwoPi * 1000;
      options.base_code = base_code;
      const SpreadGains gains = RunSpreadGains(model, hz, options, nullptr);
      EXPECT_EQ(gains.trials, 203);
      BlockSolver solver(model, SolveMode::kSections);
      Random random(options.seed);
      std::vector<double> values = model.nominal;
      std::size_t stable = 0;
      int unstable = 0;
      for (int trial = 0; trial < options.trials; ++trial) {
        Draw(model, options, random, values);
        if (!solver.Stable(values, options.w_scale)) {
          ++unstable;
          continue;
        }
        for (std::size_t i = 0; i < hz.size(); ++i) {
          ASSERT_TRUE(solver.Solve(Complex(0, kTwoPi * hz[i]), values, true));
          ASSERT_LT(stable, gains.db[i].size());
          EXPECT_NEAR(gains.db[i][stable], Decibels(solver.gain()), 1e-9) << hz[i] << " Hz";
        }
        ++stable;
      }
      EXPECT_EQ(gains.unstable, unstable);
      EXPECT_GT(unstable, 0);  // the 5 % block's high-Q stage
      for (const std::vector<double>& at : gains.db) EXPECT_EQ(at.size(), stable);
    }
}

}  // namespace
}  // namespace morvane::sim
