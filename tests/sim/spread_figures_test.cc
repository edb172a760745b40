// The spread of a block over its trials, against the trials sorted here.
#include "sim/trials/spread_figures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/read/circuit_reader.h"
#include "sim/solve/block_solver.h"
#include "sim/solve/response_units.h"
#include "sim/study/analysis.h"
#include "tests/sim/design_fixture.h"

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

// One trial's figures found here another way, by the nodal solver alone: the
// -3 dB frequency by a scan of 200 points a decade and bisection, the peak
// on the same scan, refined by thirds.
struct HandFigures {
  bool stable = false;
  double stat_db = NAN, cutoff_hz = NAN, peaking_db = NAN;
};

HandFigures ByHand(BlockSolver& solver, const std::vector<double>& values, char kind,
                   double reference, double stat_hz, double w_scale) {
  HandFigures hand;
  hand.stable = solver.Stable(values, w_scale);
  if (!hand.stable) return hand;
  auto db = [&](double hz) {
    EXPECT_TRUE(solver.Solve(Complex(0, kTwoPi * hz), values, true));
    return Decibels(solver.gain());
  };
  const double passband = db(kind == 'H' ? reference * 1e5 : reference * 1e-5);
  hand.stat_db = db(stat_hz);
  const double step = std::pow(10.0, (kind == 'H' ? -1.0 : 1.0) / 200);
  const double start = kind == 'H' ? reference * 100 : reference / 100;
  double largest = -INFINITY, previous = start, best = start;
  for (double f = start; std::fabs(std::log10(f / start)) < 10; f *= step) {
    const double here = db(f);
    if (std::isnan(hand.cutoff_hz)) {
      if (here < passband - 3.0102999566398120) {
        double inside = previous, outside = f;
        for (int i = 0; i < 40; ++i) {
          const double middle = std::sqrt(inside * outside);
          (db(middle) < passband - 3.0102999566398120 ? outside : inside) = middle;
        }
        hand.cutoff_hz = std::sqrt(inside * outside);
      }
    } else if (std::fabs(std::log10(f / hand.cutoff_hz)) > std::log10(2.0)) {
      break;
    }
    if (here > largest) largest = here, best = f;
    previous = f;
  }
  // The peak between the best point's neighbours, by thirds.
  double low = best / step, high = best * step;
  for (int i = 0; i < 60; ++i) {
    const double a = low * std::pow(high / low, 1.0 / 3), b = low * std::pow(high / low, 2.0 / 3);
    if (db(a) < db(b))
      low = a;
    else
      high = b;
  }
  largest = std::max(largest, db(std::sqrt(low * high)));
  hand.peaking_db = std::max(0.0, largest - passband);
  return hand;
}

// Each stable trial's figures, in trial order, are those found by hand on
// the same trials, whether the closed form or the nodal solver took the
// block: for the touchy stage (some trials unstable), for the 2-stage
// low-pass at 20 kHz whose 1 % block's -3 dB point lies beyond the sweep's
// end in half the trials, and for a high-pass and a source resistance
// (the nodal solver's).
TEST(SpreadFigures, EachTrialsFiguresAreFoundWhereTheyLie) {
  struct Case {
    std::string text;
    std::size_t block;
    char kind;
    double reference, stat_hz, source_ohms;
  };
  for (const Case& c : {Case{kTouchy, 0, 'L', 1500, 1000, 0},
                        Case{testing::DesignedCircuitFile({'L', 2, 2, 20000}), 2, 'L', 20000,
                             20000, 0},
                        Case{testing::DesignedCircuitFile({'H', 3, 10, 1000}), 1, 'H', 1000, 1000,
                             0},
                        Case{testing::DesignedCircuitFile({'L', 2, 10, 1000}), 2, 'L', 1000, 1000,
                             600}}) {
    SCOPED_TRACE(c.text.substr(0, 60));
    CircuitFile file = ReadCircuit(c.text, "spread.ckt");
    BlockModel model = BuildBlockModel(file.blocks[c.block], file.name, {c.source_ohms, 0});
    MonteCarloOptions options;
    options.trials = 203;  // not a whole number of lanes
    options.seed = 7;
    options.w_scale = kTwoPi * c.reference;
    const SpreadFigures figures =
        RunSpreadFigures(model, c.stat_hz, c.kind, c.reference, options);

    Random random(options.seed);
    BlockSolver solver(model, SolveMode::kSections);
    std::vector<double> values = model.nominal;
    std::vector<HandFigures> stable;
    int unstable = 0;
    for (int trial = 0; trial < options.trials; ++trial) {
      Draw(model, options, random, values);
      const HandFigures hand =
          ByHand(solver, values, c.kind, c.reference, c.stat_hz, options.w_scale);
      if (hand.stable)
        stable.push_back(hand);
      else
        ++unstable;
    }
    EXPECT_EQ(figures.trials, options.trials);
    EXPECT_EQ(figures.unstable, unstable);
    ASSERT_EQ(figures.stat_gain_db.size(), stable.size());
    ASSERT_EQ(figures.cutoff_hz.size(), stable.size());
    ASSERT_EQ(figures.peaking_db.size(), stable.size());
    int beyond_the_sweep = 0;
    for (std::size_t i = 0; i < stable.size(); ++i) {
      EXPECT_NEAR(figures.stat_gain_db[i], stable[i].stat_db, 1e-9) << i;
      EXPECT_NEAR(figures.cutoff_hz[i] / stable[i].cutoff_hz, 1, 1e-7) << i;
      EXPECT_NEAR(figures.peaking_db[i], stable[i].peaking_db, 1e-6) << i;
      beyond_the_sweep += figures.cutoff_hz[i] > file.sweep.stop;
    }
    EXPECT_EQ(figures.cutoff_not_found, 0);
    EXPECT_EQ(figures.cutoff.p50, Percentile(figures.cutoff_hz, 50));
    if (c.reference == 20000) {
      EXPECT_GT(beyond_the_sweep, 50);
      EXPECT_LT(beyond_the_sweep, 150);
    }
    if (c.text == kTouchy) {
      EXPECT_GT(unstable, 0);
      EXPECT_GT(figures.peaking.p50, 15) << "a Q near 12 peaks by about 20 log10(Q)";
    }
  }
}

// The two-stage gain-2 low-pass at 20 kHz: the file's sweep ends at 20 kHz,
// its 1 % block's -3 dB point is 20026 Hz. The percentiles over the trials
// straddle it and agree, within sampling error, with an independent Monte
// Carlo (another seed, every trial's crossing bisected by the nodal
// solver), where cutting them at the sweep's end gave 19624, 19897, 19998 Hz.
TEST(SpreadFigures, TheCutOffsPercentilesBeyondTheSweepAreAnIndependentMonteCarlos) {
  CircuitFile file = ReadCircuit(testing::DesignedCircuitFile({'L', 2, 2, 20000}), "aa.ckt");
  AnalysisOptions options;
  options.monte_carlo.trials = 0;
  options.percentile_trials = 1000;
  const Analysis analysis = Analyze(file, options, nullptr);
  const double nominal = analysis.blocks[2].cutoff_hz;
  EXPECT_NEAR(nominal, 20026, 1);
  const Percentiles& p = analysis.spread_figures->cutoff;
  EXPECT_LT(p.p1, nominal);
  EXPECT_GT(p.p99, nominal);
  EXPECT_GT(p.p99, file.sweep.stop);

  BlockModel model = BuildBlockModel(file.blocks[2], file.name);
  BlockSolver solver(model, SolveMode::kSections);
  MonteCarloOptions other;
  other.seed = 12345;
  Random random(other.seed);
  std::vector<double> values = model.nominal, cutoffs;
  for (int trial = 0; trial < 1000; ++trial) {
    Draw(model, other, random, values);
    cutoffs.push_back(
        ByHand(solver, values, 'L', 20000, 20000, kTwoPi * 20000).cutoff_hz);
  }
  const Percentiles independent = PercentilesOf(cutoffs);
  // The spread is about 155 Hz (sigma): the median of 1000 trials is known
  // to some 6 Hz, the 1st and 99th percentiles to some 18 Hz; four times
  // the standard error of a difference of two such runs.
  EXPECT_NEAR(p.p50, independent.p50, 35);
  EXPECT_NEAR(p.p1, independent.p1, 105);
  EXPECT_NEAR(p.p99, independent.p99, 105);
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
