/*
 * Checks the program's exact sensitivities against figures found by independent routes. The
 * voltage derivatives of a solved block are compared with central differences of the gain, and the
 * f0, Q and gain sensitivities of each stage with stages refitted after a part is moved. A third
 * test sets the derivatives against a separate bilinear calculation of the STAT gain. All start
 * from a circuit text that is read and turned into a block model, whose nominal values are then
 * shifted one part at a time; a solver must have solved at a frequency before its derivatives are
 * asked for.
 */
#include "sim/study/sensitivity.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/read/circuit_reader.h"
#include "sim/solve/block_solver.h"
#include "sim/solve/response_units.h"
#include "sim/study/block_probe.h"
#include "sim/study/block_study.h"
#include "sim/study/gain_sensitivity.h"
#include "tests/sim/design_fixture.h"

namespace morvane::sim {
namespace {

using testing::DesignedCircuitFile;
using testing::DesignRequest;

// A relative step small enough for the truncation error, large enough for rounding.
constexpr double kStep = 1e-6;

// A cascade no ideal op-amp output cuts (the op-amp has an output
// resistance), loaded, with a part across the two stages: one system.
const char* const kHandWritten =
    "BLK\n"
    "RES 1 2 R=10000\nCAP 2 0 C=10nF\nRES 2 3 R=22000\nCAP 3 5 C=4.7nF\n"
    "OPA 4 5 3 A=2e5 R1=1e6 R2=75\nRES 4 0 R=10000\nRES 4 5 R=15000\nRES 5 6 R=3300\n"
    "CAP 6 0 C=47nF\nRES 1 6 R=1e6\n"
    "X : 2POR 1 6\nEND\n";

// Two stages of shapes morvane does not write: a multiple-feedback low-pass,
// then a follower with input and output resistance.
const char* const kHandStages =
    "BLK\n"
    "* Stage 1\n"
    "RES 1 2 R=10000\nCAP 2 0 C=22nF\nRES 2 4 R=10000\nRES 2 3 R=5600\nCAP 3 4 C=4.7nF\n"
    "OPA 3 4 0 A=1e6 R1=0 R2=0\n"
    "* Stage 2\n"
    "RES 4 5 R=12000\nRES 5 6 R=12000\nCAP 6 0 C=10nF\nCAP 5 7 C=22nF\n"
    "OPA 7 7 6 A=2e5 R1=1e6 R2=50\n"
    "X : 2POR 1 7\nEND\n";

// Builds a fresh solver for each call, so nothing from the nominal solve can carry over into the
// shifted ones. A failed solve marks the test as failed but doesn't stop it.
Complex GainWith(const BlockModel& model, SolveMode mode, const std::vector<double>& values,
                 double hz) {
  BlockSolver solver(model, mode);
  EXPECT_TRUE(solver.Solve(Complex(0, kTwoPi * hz), values, true));
  return solver.gain();
}

// Blocks are numbered in file order from 0; in a designed file 0 is FILT, 1 is FSV5 and 2 is FSV1.
struct DerivativeCase {
  const char* name;
  std::string text;
  std::size_t block;
  SolveMode mode;
  double hz;
};

class VoltageDerivatives : public ::testing::TestWithParam<DerivativeCase> {};

// d ln(gain) / d ln(value) of every part against a central difference of the solver.
TEST_P(VoltageDerivatives, MatchFiniteDifferences) {
  const DerivativeCase& c = GetParam();
  CircuitFile file = ReadCircuit(c.text, "case.ckt");
  BlockModel model = BuildBlockModel(file.blocks[c.block], file.name);
  BlockSolver solver(model, c.mode);
  // Steady state at a frequency is s = j times 2 pi f, here and in GainWith, so both gains belong
  // to the same point.
  const Complex s(0, kTwoPi * c.hz);
  ASSERT_TRUE(solver.Solve(s, model.nominal, true));
  std::vector<Complex> d;
  solver.Derivatives(s, model.nominal, d);
  const Complex gain = solver.gain();
  int checked = 0;
  for (std::size_t p = 0; p < model.nominal.size(); ++p) {
    // A short has no value to move up or down. The part index still counts it, because the values
    // and the derivatives are stored by the part's place in the block.
    if (file.blocks[c.block].parts[p].kind == PartKind::kShort) continue;
    std::vector<double> up = model.nominal, down = model.nominal;
    up[p] *= 1 + kStep;
    down[p] *= 1 - kStep;
    // The logarithm of the complex gain holds the relative change of magnitude in its real part
    // and the phase in its imaginary part, so one difference tests both. Moving the part both ways
    // cancels the error of first order in the step.
    Complex difference = (std::log(GainWith(model, c.mode, up, c.hz)) -
                          std::log(GainWith(model, c.mode, down, c.hz))) /
                         (2 * kStep);
    // The derivatives lie in rows, one for each part with an entry for each node: with 5 nodes and
    // output 3, part 2 is found at 2 * 5 + 3 = 13. Dividing by the gain turns the change of the
    // output voltage into a change of its logarithm.
    Complex exact = d[p * static_cast<std::size_t>(model.node_count) + model.output] / gain;
    // The relative part of the allowance serves large sensitivities; the fixed 1e-6 covers those
    // near zero, where rounding in the difference is all that is left.
    EXPECT_NEAR(exact.real(), difference.real(), 1e-6 + 1e-5 * std::abs(exact)) << "part " << p;
    EXPECT_NEAR(exact.imag(), difference.imag(), 1e-6 + 1e-5 * std::abs(exact)) << "part " << p;
    checked += std::abs(exact) > 1e-3;
  }
  EXPECT_GT(checked, 3);  // the parts that matter were among those compared
}

// The cases cover both solving modes, frequencies at and away from the design's own, and a circuit
// that can't be split although it is asked for in sections.
INSTANTIATE_TEST_SUITE_P(
    Sensitivity, VoltageDerivatives,
    ::testing::Values(DerivativeCase{"LowPass_1pct_stages", DesignedCircuitFile({'L', 2, 10, 1000}),
                                     2, SolveMode::kSections, 1000},
                      DerivativeCase{"LowPass_1pct_whole", DesignedCircuitFile({'L', 2, 10, 1000}),
                                     2, SolveMode::kWhole, 700},
                      DerivativeCase{"HighPass_5pct_stages", DesignedCircuitFile({'H', 3, 2.5, 50}),
                                     1, SolveMode::kSections, 80},
                      DerivativeCase{"HandWritten_one_system", kHandWritten, 0,
                                     SolveMode::kSections, 1500}),
    [](const ::testing::TestParamInfo<DerivativeCase>& info) {
      // GoogleTest puts this name into the test's own, so it may hold only letters, digits and
      // underscores.
      return std::string(info.param.name);
    });

// Each stage's fitted f0, Q and gain, refitted with one part moved either
// way, against the exact sensitivities.
TEST(Sensitivity, StageFiguresMatchRefittedStages) {
  for (const std::string& text :
       {DesignedCircuitFile({'L', 2, 10, 1000}), DesignedCircuitFile({'H', 2, 1, 440}),
        std::string(kHandStages)}) {
    CircuitFile file = ReadCircuit(text, "case.ckt");
    const Block& block = file.blocks.back();
    BlockModel model = BuildBlockModel(block, file.name);
    // Refits the block on a copy of the model with the given values, leaving the model itself at
    // its nominal ones. The fits come back in stage order, so the same index means the same stage
    // in every call.
    auto fit = [&](const std::vector<double>& values) {
      BlockModel moved = model;
      moved.nominal = values;
      BlockProbe probe(block, moved, SolveMode::kSections, file.name);
      std::vector<SecondOrder> fits;
      for (const StageResult& stage : FitStages(moved, probe, kTwoPi * 1000))
        fits.push_back(stage.fit);
      return fits;
    };
    const std::vector<SecondOrder> nominal = fit(model.nominal);
    BlockSensitivity sensitivity = Sensitivities(model, nominal);
    ASSERT_EQ(sensitivity.stages.size(), nominal.size());
    for (std::size_t k = 0; k < nominal.size(); ++k) {
      // The sensitivities of a stage count only when it is marked known, so a stage given up on
      // must fail here rather than pass with nothing compared.
      ASSERT_TRUE(sensitivity.stages[k].known) << "stage " << k;
      for (const StagePartSensitivity& part : sensitivity.stages[k].parts) {
        std::vector<double> up = model.nominal, down = model.nominal;
        up[part.part] *= 1 + 1e-5;
        down[part.part] *= 1 - 1e-5;
        SecondOrder a = fit(up)[k], b = fit(down)[k];
        // The step of 1e-5 either way makes a distance of 2e-5 in the logarithm of the value. If
        // f0 goes as one over the square root of a part, the logarithm of the ratio is -1e-5 and
        // the slope -0.5.
        auto slope = [](double high, double low) { return std::log(high / low) / 2e-5; };
        EXPECT_NEAR(part.f0, slope(a.f0, b.f0), 1e-4) << "stage " << k << " part " << part.part;
        EXPECT_NEAR(part.q, slope(a.q, b.q), 1e-4) << "stage " << k << " part " << part.part;
        EXPECT_NEAR(part.gain, slope(a.gain, b.gain), 1e-4)
            << "stage " << k << " part " << part.part;
      }
    }
  }
}

// The STAT gain's sensitivity found the other way, from three solves of the
// gain as a bilinear function of one part, agrees with the derivatives.
TEST(Sensitivity, DerivativesAgreeWithTheBilinearStatGainSensitivity) {
  CircuitFile file = ReadCircuit(DesignedCircuitFile({'L', 2, 10, 1000}), "g10.ckt");
  const Block& block = file.blocks[2];
  BlockModel model = BuildBlockModel(block, file.name);
  // The frequency comes from the first window of the file's own STAT check, so both methods look
  // at the gain that the check judges.
  const double hz = file.stat->windows.front().frequency;
  GainSensitivity bilinear = StatGainSensitivity(block, model, hz, false);
  BlockSolver solver(model, SolveMode::kSections);
  const Complex s(0, kTwoPi * hz);
  ASSERT_TRUE(solver.Solve(s, model.nominal, true));
  std::vector<Complex> d;
  solver.Derivatives(s, model.nominal, d);
  // Without this an empty list would let the loop below pass with no part compared.
  ASSERT_FALSE(bilinear.parts.empty());
  for (const PartSensitivity& part : bilinear.parts) {
    const Complex slope =
        d[static_cast<std::size_t>(part.part * model.node_count + model.output)] / solver.gain();
    // The real part of the slope is the relative change of the gain's magnitude. A factor of 20 /
    // ln 10, about 8.686, makes it decibels and the 100 makes it a change of one percent: a slope
    // of -1 gives about -0.0869 dB per percent.
    const double db_per_percent = 20 / std::log(10.0) * slope.real() / 100;
    EXPECT_NEAR(db_per_percent, part.db_per_percent, 1e-7 + 1e-6 * std::fabs(part.db_per_percent))
        << "line " << part.line;
  }
}

}  // namespace
}  // namespace morvane::sim
