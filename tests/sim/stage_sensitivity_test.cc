// Each stage's f0, Q and gain against each part: the exact sensitivities
// against a central difference of the solver's own fits.
#include "sim/study/stage_sensitivity.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/read/circuit_reader.h"
#include "sim/solve/designators.h"
#include "sim/solve/response_units.h"
#include "tests/sim/design_fixture.h"

namespace morvane::sim {
namespace {

using testing::DesignedCircuitFile;

// Fits f0, Q and gain to one stage alone: the ratio of its output voltage to its input voltage
// cancels whatever the stages before it do. `values` runs parallel to the block's parts, and `w`
// is just the first guess in rad/s.
SecondOrder FitWith(BlockSolver& solver, const StageSpan& span, const std::vector<double>& values,
                    double w) {
  auto response = [&](Complex s) -> std::optional<Complex> {
    // The solve has to come before the two voltage reads, which take their values from it. A
    // failed solve hands the fit no value at this s.
    if (!solver.SolveThrough(s, values, span.output, true)) return std::nullopt;
    return solver.voltage(span.output) / solver.voltage(span.input);
  };
  return FitSecondOrder(response, w);
}

TEST(StageSensitivity, MatchesCentralDifferencesOfTheFits) {
  for (char kind : {'L', 'H'}) {
    CircuitFile file = ReadCircuit(DesignedCircuitFile({kind, 2, 10, 1000}), "two.ckt");
    const Block& block = file.blocks[1];  // FSV5: parts off their exact values
    BlockModel model = BuildBlockModel(block, file.name);
    BlockSolver solver(model, SolveMode::kSections);
    for (std::size_t k = 0; k < model.stages.size(); ++k) {
      const StageSpan& span = model.stages[k];
      SecondOrder fit = FitWith(solver, span, model.nominal, kTwoPi * 1000);
      ASSERT_TRUE(fit.fitted);
      const std::vector<std::string> designators = Designators(block);
      std::vector<PartFigures> figures =
          StageSensitivities(block, model, k, fit, solver, designators);
      ASSERT_EQ(figures.size(), 6u);
      // Op-amps have no entry in `figures`, so `next` counts entries while `p` counts the block's
      // parts. The line check below stops the test if the two fall out of step.
      std::size_t next = 0;
      for (std::size_t p = span.first_part; p < span.end_part; ++p) {
        if (block.parts[p].kind == PartKind::kOpAmp) continue;
        const PartFigures& got = figures[next++];
        ASSERT_EQ(got.line, block.parts[p].line);
        EXPECT_EQ(got.designator, designators[p]);
        EXPECT_FALSE(got.designator.empty());
        const double h = 1e-5;
        // A fresh copy for each part keeps all the others at nominal, so the difference belongs to
        // this part alone.
        std::vector<double> values = model.nominal;
        values[p] = model.nominal[p] * (1 + h);
        SecondOrder up = FitWith(solver, span, values, kTwoPi * fit.f0);
        values[p] = model.nominal[p] * (1 - h);
        SecondOrder down = FitWith(solver, span, values, kTwoPi * fit.f0);
        // The figures are d ln(f0) / d ln(part), so the divisor is the change in the part's
        // logarithm, about 2e-5 for h = 1e-5. If f0 goes as 1 / sqrt(R), the quotient is -0.5. The
        // central difference's own error shrinks as h squared, far below the 1e-6 allowed.
        const double step = std::log1p(h) - std::log1p(-h);
        SCOPED_TRACE(std::string(1, kind) + " stage " + std::to_string(k + 1) + " line " +
                     std::to_string(got.line));
        EXPECT_NEAR(got.f0, std::log(up.f0 / down.f0) / step, 1e-6);
        EXPECT_NEAR(got.q, std::log(up.q / down.q) / step, 1e-6);
        EXPECT_NEAR(got.gain, std::log(up.gain / down.gain) / step, 1e-6);
      }
    }
  }
}

// The sums every second-order stage obeys: scaling all impedances changes
// nothing but f0 (resistor sums cancel capacitor sums for Q and gain), and
// f0 falls as the square root of every resistor and every capacitor.
TEST(StageSensitivity, ObeysTheScalingSums) {
  CircuitFile file = ReadCircuit(DesignedCircuitFile({'L', 3, 2.5, 50}), "three.ckt");
  const Block& block = file.blocks[0];
  BlockModel model = BuildBlockModel(block, file.name);
  BlockSolver solver(model, SolveMode::kSections);
  for (std::size_t k = 0; k < model.stages.size(); ++k) {
    const StageSpan& span = model.stages[k];
    SecondOrder fit = FitWith(solver, span, model.nominal, kTwoPi * 50);
    double f0_r = 0, f0_c = 0, q_r = 0, q_c = 0, gain_r = 0;
    for (const PartFigures& part :
         StageSensitivities(block, model, k, fit, solver, Designators(block))) {
      (part.resistor ? f0_r : f0_c) += part.f0;
      (part.resistor ? q_r : q_c) += part.q;
      if (part.resistor) gain_r += part.gain;
    }
    // Doubling every resistor halves f0, so the exponents add up to -1, for instance two resistors
    // at -0.5 each. The same holds for the capacitors.
    EXPECT_NEAR(f0_r, -1, 1e-9);
    EXPECT_NEAR(f0_c, -1, 1e-9);
    EXPECT_NEAR(q_r, 0, 1e-9);
    EXPECT_NEAR(q_c, 0, 1e-9);
    EXPECT_NEAR(gain_r, 0, 1e-9);
  }
}

}  // namespace
}  // namespace morvane::sim
