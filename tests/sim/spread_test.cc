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
#include "sim/trials/percentile.h"
#include "sim/trials/random.h"
#include "tests/sim/design_fixture.h"

namespace morvane::sim {
namespace {

using testing::DesignedCircuitFile;

TEST(Percentile, NearestRankLeavingOutUnknowns) {
  struct Case {
    std::vector<float> values;
    double percent, expected;
  };
  const Case cases[] = {
      {{NAN, 3, 1, 2, NAN}, 50, 2}, {{NAN, 3, 1, 2, NAN}, 1, 1}, {{NAN, 3, 1, 2, NAN}, 99, 3},
      {{4, 1, 3, 2}, 50, 2},        {{4, 1, 3, 2}, 75, 3},       {{5}, 1, 5},
  };
  for (const Case& c : cases) {
    std::vector<float> values = c.values;
    EXPECT_EQ(Percentile(values, c.percent), c.expected)
        << c.percent << " % of " << c.values.size();
  }
  std::vector<float> none = {NAN, NAN};
  EXPECT_TRUE(std::isnan(Percentile(none, 50)));
  EXPECT_EQ(CountKnown({NAN, 1, 2}), 2);
}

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
  for (int threads : {1, 4}) {
    options.threads = threads;
    YieldResult result = RunYield(model, file.stat->windows, options, nullptr);
    ASSERT_EQ(result.gain_db.size(), 1000u);
    // The 5 % block's high-Q stage: a few trials are unstable, and unknown.
    EXPECT_EQ(static_cast<int>(result.gain_db.size()) - CountKnown(result.gain_db),
              result.unstable);
    EXPECT_GT(result.unstable, 0);
    if (one.empty()) one = result.gain_db;
    EXPECT_EQ(std::memcmp(one.data(), result.gain_db.data(), one.size() * sizeof(float)), 0)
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
      EXPECT_NEAR(one[static_cast<std::size_t>(chunk * kYieldChunkTrials + t)],
                  Decibels(solver.gain()), 1e-5);
    }
  }
  std::vector<float> sorted;
  std::copy_if(one.begin(), one.end(), std::back_inserter(sorted),
               [](float v) { return !std::isnan(v); });
  std::sort(sorted.begin(), sorted.end());
  for (double percent : {1.0, 50.0, 99.0}) {
    std::vector<float> values_copy = one;
    auto rank =
        static_cast<std::size_t>(std::ceil(percent / 100 * static_cast<double>(sorted.size())));
    EXPECT_EQ(Percentile(values_copy, percent), sorted[rank - 1]) << percent;
  }
}

// Trials of a block with no tagged part are the nominal block: each one's
// -3 dB frequency and peaking are the block study's.
TEST(Spread, TrialShapeOfAnUnvariedBlockIsTheNominal) {
  for (char kind : {'L', 'H'}) {
    CircuitFile file = ReadCircuit(DesignedCircuitFile({kind, 3, 2.5, 1000}), "case.ckt");
    AnalysisOptions options;
    options.monte_carlo.trials = 0;
    Analysis analysis = Analyze(file, options, nullptr);
    const BlockResult& exact = analysis.blocks[analysis.exact];
    BlockModel model = BuildBlockModel(file.blocks[analysis.exact], file.name);
    MonteCarloOptions spread_options;
    spread_options.trials = 5;
    spread_options.w_scale = kTwoPi * 1000;
    SpreadShape shape{kind, kind == 'H' ? 1e8 : 1e-2};
    Spread spread = RunSpread(model, analysis.frequencies, spread_options, nullptr, &shape);
    ASSERT_EQ(spread.cutoff_hz.size(), 5u);
    double highest = *std::max_element(exact.gain_db.begin(), exact.gain_db.end());
    for (std::size_t t = 0; t < 5; ++t) {
      EXPECT_NEAR(spread.cutoff_hz[t] / exact.cutoff_hz, 1, 1e-6) << kind;
      EXPECT_NEAR(spread.peaking_db[t], highest - exact.passband_db, 1e-5) << kind;
    }
  }
}

}  // namespace
}  // namespace morvane::sim
