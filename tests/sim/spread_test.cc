/*
 * Runs the yield on one block with one thread and with four, requires identical gains from both,
 * then replays the trials serially with its own solver and compares them one by one. The replay
 * works only if it consumes random numbers exactly as the run does: one stream per chunk, one draw
 * per part, in part order. The kept gains finally serve as input for checking Percentile against
 * ranks counted here.
 */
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
  // The replay below passes this same scale to Stable, so both sides judge stability alike.
  options.w_scale = kTwoPi * 1000;
  const Window& window = file.stat->windows.front();
  std::vector<float> one;
  for (int threads : {1, 4}) {
    options.threads = threads;
    YieldResult result = RunYield(model, file.stat->windows, options, nullptr);
    // Must hold before the byte comparison and the indexing below, which both rely on full length.
    ASSERT_EQ(result.gain_db.size(), 1000u);
    // The 5 % block's high-Q stage: a few trials are unstable, and unknown.
    EXPECT_EQ(std::count_if(result.gain_db.begin(), result.gain_db.end(),
                            [](float v) { return std::isnan(v); }),
              result.unstable);
    EXPECT_GT(result.unstable, 0);
    if (one.empty()) one = result.gain_db;
    // Bytes are compared because the unstable trials hold NaN, which is unequal to itself under
    // ==.
    EXPECT_EQ(std::memcmp(one.data(), result.gain_db.data(), one.size() * sizeof(float)), 0)
        << threads;
  }
  BlockSolver solver(model, SolveMode::kSections);
  const std::size_t parts = model.nominal.size();
  std::vector<double> values(parts);
  for (int chunk = 0; chunk * kYieldChunkTrials < options.trials; ++chunk) {
    Random random = Random::ForStream(options.seed, static_cast<std::uint64_t>(chunk));
    // The second condition ends a last chunk that is only partly filled.
    for (int t = 0; t < kYieldChunkTrials && chunk * kYieldChunkTrials + t < options.trials; ++t) {
      for (std::size_t p = 0; p < parts; ++p)
        values[p] = model.nominal[p] * (1 + model.tolerance[p] * random.Symmetric());
      // Values are drawn before any trial is skipped, so an unstable one still uses up its numbers
      // and the next stays in step.
      ASSERT_TRUE(solver.Solve(Complex(0, kTwoPi * window.frequency), values, true));
      if (!solver.Stable(values, options.w_scale)) continue;
      // The run keeps floats, spaced about 2e-6 apart near 20 dB, hence the loose tolerance.
      EXPECT_NEAR(one[static_cast<std::size_t>(chunk * kYieldChunkTrials + t)],
                  Decibels(solver.gain()), 1e-5);
    }
  }
  std::vector<float> sorted;
  // NaN has no place in the order std::sort needs, so it is dropped first.
  std::copy_if(one.begin(), one.end(), std::back_inserter(sorted),
               [](float v) { return !std::isnan(v); });
  std::sort(sorted.begin(), sorted.end());
  const std::vector<double> gains(one.begin(), one.end());
  for (double percent : {1.0, 50.0, 99.0}) {
    // Nearest rank, counted from 1: with 990 stable trials, 1 % gives ceil(9.9) = 10, which is
    // index 9.
    auto rank =
        static_cast<std::size_t>(std::ceil(percent / 100 * static_cast<double>(sorted.size())));
    EXPECT_EQ(Percentile(gains, percent), sorted[rank - 1]) << percent;
  }
}

}  // namespace
}  // namespace morvane::sim
