// The spread of a block over its trials, against the trials sorted here.
#include "sim/trials/spread_figures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/read/circuit_reader.h"
#include "sim/solve/block_solver.h"
#include "sim/solve/response_units.h"
#include "sim/study/analysis.h"

namespace morvane::sim {
namespace {

TEST(Percentile, TakesTheNearestRank) {
  const std::vector<double> five = {5, 1, NAN, 4, 2, 3};  // NaN left out: five values
  struct Case {
    double p, expected;
  };
  for (const Case& c : {Case{1, 1}, Case{20, 1}, Case{21, 2}, Case{50, 3}, Case{80, 4}, Case{81, 5},
                        Case{99, 5}, Case{100, 5}})
    EXPECT_EQ(Percentile(five, c.p), c.expected) << c.p;
  EXPECT_TRUE(std::isnan(Percentile({NAN}, 50)));
  EXPECT_TRUE(std::isnan(Percentile({}, 50)));
  // The three at once, found in one copy, are each the one found alone.
  for (std::size_t count : {1, 2, 3, 7, 100, 101, 1000}) {
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i) values.push_back(std::fmod(i * 7919.0, 1009.0));
    values.push_back(NAN);
    const Percentiles p = PercentilesOf(values);
    EXPECT_EQ(p.p1, Percentile(values, 1)) << count;
    EXPECT_EQ(p.p50, Percentile(values, 50)) << count;
    EXPECT_EQ(p.p99, Percentile(values, 99)) << count;
  }
  EXPECT_TRUE(std::isnan(PercentilesOf({NAN}).p50));
}

// A stage of Q about 12 whose gain resistors carry 5 %: some trials push K
// past 2.496, where it oscillates.
const char* const kTouchy =
    "BLK\n* Stage 1\nRES 1 2 R=10000 #UD 1%#\nRES 2 3 R=12000 #UD 1%#\nCAP 2 5 C=1e-8 #UD 1%#\n"
    "CAP 3 0 C=6.8e-9 #UD 1%#\nOPA 4 5 3 A=1e6\nRES 4 0 R=10000 #UD 5%#\nRES 4 5 R=14200 #UD 5%#\n"
    "LP : 2POR 1 5\nEND\nFREQ\nESTP 100 20000 60\nEND\nSTAT\nLP\nF = 1000 MVG3= 0 dB, 30 dB\nEND\n";

TEST(SpreadFigures, PercentilesOfTheStableTrialsSortedByHand) {
  CircuitFile file = ReadCircuit(kTouchy, "touchy.ckt");
  BlockModel model = BuildBlockModel(file.blocks[0], file.name);
  std::vector<double> sweep;
  for (int i = 0; i < 60; ++i) sweep.push_back(100 * std::pow(200.0, i / 59.0));
  MonteCarloOptions options;
  options.trials = 400;
  options.seed = 7;
  options.w_scale = kTwoPi * 1500;
  SpreadFigures figures = RunSpreadFigures(model, sweep, 1000, 'L', 1500, options);

  // The same trials drawn and judged here, their gains at 1 kHz sorted.
  Random random(options.seed);
  BlockSolver solver(model, SolveMode::kSections);
  std::vector<double> values = model.nominal, gains;
  int unstable = 0;
  for (int trial = 0; trial < options.trials; ++trial) {
    Draw(model, options, random, values);
    if (!solver.Stable(values, options.w_scale)) {
      ++unstable;
      continue;
    }
    ASSERT_TRUE(solver.Solve(Complex(0, kTwoPi * 1000), values, true));
    gains.push_back(Decibels(solver.gain()));
  }
  ASSERT_GT(unstable, 0);
  ASSERT_LT(unstable, options.trials / 2);
  EXPECT_EQ(figures.unstable, unstable);
  ASSERT_EQ(figures.stat_gain_db.size(), gains.size());
  EXPECT_EQ(figures.cutoff_hz.size(), gains.size());
  std::sort(gains.begin(), gains.end());
  const std::size_t n = gains.size();
  auto rank = [&](double p) { return gains[static_cast<std::size_t>(std::ceil(p / 100 * n)) - 1]; };
  EXPECT_EQ(figures.stat_gain.p1, rank(1));
  EXPECT_EQ(figures.stat_gain.p50, rank(50));
  EXPECT_EQ(figures.stat_gain.p99, rank(99));
  // A Q near 12 peaks by about 20 log10(Q) over the sweep; the band holds the median.
  EXPECT_GT(figures.peaking.p50, 15);
  EXPECT_LT(figures.peaking.p1, figures.peaking.p99);
  for (std::size_t i = 0; i < sweep.size(); ++i)
    EXPECT_LE(figures.band_low_db[i], figures.band_high_db[i]);
  // Past the peak near 1.5 kHz, inside the sweep.
  EXPECT_GT(figures.cutoff.p1, 1000);
  EXPECT_LT(figures.cutoff.p99, 20000);
}

// Trials that draw nothing are the nominal circuit: the figures are the
// study's own -3 dB frequency and gain at the check frequency.
TEST(SpreadFigures, UntaggedTrialsAreTheNominalBlock) {
  std::string text = kTouchy;
  for (std::size_t at = text.find(" #UD"); at != std::string::npos; at = text.find(" #UD"))
    text.erase(at, text.find('#', at + 2) - at + 1);
  for (std::size_t at = text.find("R=14200"); at != std::string::npos; at = std::string::npos)
    text.replace(at, 7, "R=5000");  // K = 1.5, Q = 0.9
  CircuitFile file = ReadCircuit(text, "nominal.ckt");
  AnalysisOptions options;
  options.monte_carlo.trials = 0;
  options.percentile_trials = 20;
  Analysis analysis = Analyze(file, options, nullptr);
  ASSERT_TRUE(analysis.spread_figures);
  const SpreadFigures& figures = *analysis.spread_figures;
  EXPECT_EQ(figures.unstable, 0);
  EXPECT_NEAR(figures.cutoff.p1 / analysis.blocks[0].cutoff_hz, 1, 1e-6);
  EXPECT_EQ(figures.cutoff.p1, figures.cutoff.p99);
  EXPECT_NEAR(figures.stat_gain.p50, analysis.stat->nominal.front().gain_db, 1e-9);
}

}  // namespace
}  // namespace morvane::sim
