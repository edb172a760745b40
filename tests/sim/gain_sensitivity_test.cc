// Which parts the STAT gain hangs on: the exact sensitivities against a
// central difference of the solver, and their variance against the trials'.
#include "sim/study/gain_sensitivity.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/read/circuit_reader.h"
#include "sim/solve/block_solver.h"
#include "sim/solve/designators.h"
#include "sim/solve/response_units.h"
#include "sim/trials/monte_carlo.h"
#include "sim/trials/random.h"
#include "tests/sim/design_fixture.h"

namespace morvane::sim {
namespace {

using testing::DesignedCircuitFile;

double GainDb(BlockSolver& solver, const std::vector<double>& values, double hz) {
  EXPECT_TRUE(solver.Solve(Complex(0, kTwoPi * hz), values, true));
  return Decibels(solver.gain());
}

TEST(GainSensitivity, MatchesACentralDifferenceOfTheSolver) {
  for (char kind : {'L', 'H'}) {
    CircuitFile file = ReadCircuit(DesignedCircuitFile({kind, 2, 10, 1000}), "two.ckt");
    const Block& block = file.blocks[1];  // FSV5
    BlockModel model = BuildBlockModel(block, file.name);
    GainSensitivity sensitivity = StatGainSensitivity(block, model, 1000, MonteCarloOptions{});
    ASSERT_EQ(sensitivity.parts.size(), 12u);  // two stages of two capacitors and four resistors
    BlockSolver solver(model, SolveMode::kSections);
    const std::vector<std::string> designators = Designators(block);
    for (const PartSensitivity& part : sensitivity.parts) {
      EXPECT_EQ(part.designator, designators[static_cast<std::size_t>(part.part)]);
      EXPECT_FALSE(part.designator.empty()) << part.line;
      std::vector<double> values = model.nominal;
      const double h = 1e-6;
      values[part.part] = model.nominal[part.part] * (1 + h);
      double up = GainDb(solver, values, 1000);
      values[part.part] = model.nominal[part.part] * (1 - h);
      double down = GainDb(solver, values, 1000);
      double difference = (up - down) / (std::log1p(h) - std::log1p(-h)) / 100;
      EXPECT_NEAR(part.db_per_percent, difference, 1e-6 + 1e-5 * std::fabs(difference))
          << kind << " part at line " << part.line;
    }
  }
}

// The first-order variance, sum of (S t)^2 / 3, is the trials' own to 10 %
// on the two-stage gain-10 low-pass's 1 % block, with its parts as tagged,
// its capacitors held, bought at 5 % or 0.5 %, and spread normally; the
// shares add up to one and come largest first. (Its 5 % block moves stage
// 1's Q so far that the first order holds only to about 35 %.)
TEST(GainSensitivity, VarianceSharesAgreeWithTheTrials) {
  CircuitFile file = ReadCircuit(DesignedCircuitFile({'L', 2, 10, 1000}), "two.ckt");
  struct Case {
    bool resistors_only;
    double resistors, capacitors;
    Distribution distribution;
  };
  for (const Case& c : {Case{false, -1, -1, Distribution::kUniform},
                        Case{true, -1, -1, Distribution::kUniform},
                        Case{false, 0.005, 0.05, Distribution::kUniform},
                        Case{false, -1, 0.05, Distribution::kNormal}}) {
    const bool resistors_only = c.resistors_only;
    SCOPED_TRACE(::testing::Message() << resistors_only << " " << c.resistors << " "
                                      << c.capacitors << " " << static_cast<int>(c.distribution));
    MonteCarloOptions options;
    options.resistors_only = resistors_only;
    options.resistor_tolerance = c.resistors;
    options.capacitor_tolerance = c.capacitors;
    options.distribution = c.distribution;
    const Block& block = file.blocks[2];
    BlockModel model = BuildBlockModel(block, file.name);
    GainSensitivity sensitivity = StatGainSensitivity(block, model, 1000, options);
    double total = 0;
    for (std::size_t i = 0; i < sensitivity.parts.size(); ++i) {
      total += sensitivity.parts[i].share;
      if (i > 0) {
        EXPECT_GE(sensitivity.parts[i - 1].share, sensitivity.parts[i].share - 1e-9);
      }
      if (resistors_only && !sensitivity.parts[i].resistor) {
        EXPECT_EQ(sensitivity.parts[i].share, 0);
      }
    }
    EXPECT_NEAR(total, 1, 1e-12);
    for (const PartSensitivity& part : sensitivity.parts) {
      const double bought = part.resistor ? c.resistors : c.capacitors;
      if (bought >= 0) {
        EXPECT_EQ(part.tolerance, bought);
      }
    }

    Random random(99);
    BlockSolver solver(model, SolveMode::kSections);
    std::vector<double> values = model.nominal;
    const int trials = 40000;
    double sum = 0, sum_squares = 0;
    for (int trial = 0; trial < trials; ++trial) {
      Draw(model, options, random, values);
      double db = GainDb(solver, values, 1000);
      sum += db;
      sum_squares += db * db;
    }
    const double mean = sum / trials, variance = sum_squares / trials - mean * mean;
    const double first_order = sensitivity.first_order_sd_db * sensitivity.first_order_sd_db;
    EXPECT_NEAR(first_order / variance, 1, 0.10)
        << "first order " << first_order << ", trials " << variance;
  }
}

}  // namespace
}  // namespace morvane::sim
