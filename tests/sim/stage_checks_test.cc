// What the report states plainly: impractical parts, a Q that leans on its
// gain, the stop band, and each stage against its Butterworth factor.
#include "sim/study/stage_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "sim/read/circuit_reader.h"
#include "sim/solve/designators.h"
#include "sim/solve/response_units.h"
#include "tests/sim/design_fixture.h"

namespace morvane::sim {
namespace {

using testing::DesignedCircuitFile;

std::string Number(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

struct Parts {
  double r1 = 10000, r2 = 12000, c1 = 10e-9, c2 = 6.8e-9, rg = 10000, rf = 5000;
};

// A Sallen-Key low-pass: R1 to node 2, R2 to the + input 3, C1 from 2 to
// the output 5, C2 from 3 to ground, Rg and Rf at the - input 4.
// `extra`, a part line, goes last in the stage.
CircuitFile OneStage(const Parts& p, const std::string& extra = "") {
  return ReadCircuit("BLK\n* Stage 1\nRES 1 2 R=" + Number(p.r1) + "\nRES 2 3 R=" + Number(p.r2) +
                         "\nCAP 2 5 C=" + Number(p.c1) + "\nCAP 3 0 C=" + Number(p.c2) +
                         "\nOPA 4 5 3 A=1e12\nRES 4 0 R=" + Number(p.rg) +
                         "\nRES 4 5 R=" + Number(p.rf) + "\n" + extra + "LP : 2POR 1 5\nEND\n",
                     "stage.ckt");
}

// Q = sqrt(R1 R2 C1 C2) / (C2 (R1 + R2) + R1 C1 (1 - K)), so
// d ln Q / d ln K = K R1 C1 / (C2 (R1 + R2) + R1 C1 (1 - K)).
double ClosedFormSensitivity(const Parts& p) {
  double k = 1 + p.rf / p.rg;
  return k * p.r1 * p.c1 / (p.c2 * (p.r1 + p.r2) + p.r1 * p.c1 * (1 - k));
}

TEST(StageChecks, QSensitivityToGainMatchesTheClosedForm) {
  for (double rf : {1000.0, 5000.0, 12000.0, 13500.0}) {
    Parts parts;
    parts.rf = rf;
    CircuitFile file = OneStage(parts);
    BlockModel model = BuildBlockModel(file.blocks[0], file.name);
    BlockSolver solver(model, SolveMode::kSections);
    double s = QSensitivityToGain(file.blocks[0], model, 0, kTwoPi * 1500, solver);
    EXPECT_NEAR(s / ClosedFormSensitivity(parts), 1, 1e-6) << "Rf " << rf;
  }
}

// Each part named by its designator and line, its value in engineering
// form; a part of a stage not of the designer's form by its line alone.
TEST(StageChecks, FlagsWhatIsHardToBuild) {
  struct Case {
    Parts parts;
    std::string extra;               // a part line added to the stage
    std::vector<std::string> flags;  // a part of each, in order
  };
  Parts tidy, small_r, large_r, small_c, touchy;
  small_r.r1 = 470;
  large_r.r2 = 2.2e6;
  small_c.c2 = 47e-12;
  touchy.rf = 13500;  // K = 2.35: S = 16.1
  const Case cases[] = {
      {tidy, "", {}},
      {small_r, "", {"R1.1 (line 3), 470 \xCE\xA9: below 1 k\xCE\xA9, it loads the op-amp"}},
      {large_r,
       "",
       {"R1.2 (line 4), 2.2 M\xCE\xA9: above 1 M\xCE\xA9, where bias current and noise bite"}},
      {small_c, "", {"C1.1 (line 6), 47 pF: below 100 pF"}},
      {small_r,
       "RES 5 0 R=1e5\n",
       {"RES at line 3, 470 \xCE\xA9: below 1 k\xCE\xA9, it loads the op-amp"}},
      {touchy, "", {"Q sensitivity to K is 16.1, above 10"}},
  };
  for (const Case& c : cases) {
    CircuitFile file = OneStage(c.parts, c.extra);
    BlockModel model = BuildBlockModel(file.blocks[0], file.name);
    StageResult result;
    BlockSolver solver(model, SolveMode::kSections);
    result.q_sensitivity_to_gain =
        QSensitivityToGain(file.blocks[0], model, 0, kTwoPi * 1500, solver);
    std::vector<std::string> flags =
        StageFlags(file.blocks[0], model, 0, result, Designators(file.blocks[0]));
    ASSERT_EQ(flags.size(), c.flags.size()) << (flags.empty() ? "" : flags.front());
    for (std::size_t i = 0; i < flags.size(); ++i)
      EXPECT_NE(flags[i].find(c.flags[i]), std::string::npos) << flags[i];
  }
}

// A follower has no gain resistor: no sensitivity to state, no flag.
TEST(StageChecks, AFollowerHasNoGainResistor) {
  CircuitFile file = ReadCircuit(DesignedCircuitFile({'L', 1, 1, 1000}), "follower.ckt");
  BlockModel model = BuildBlockModel(file.blocks[0], file.name);
  BlockSolver solver(model, SolveMode::kSections);
  EXPECT_TRUE(std::isnan(QSensitivityToGain(file.blocks[0], model, 0, kTwoPi * 1000, solver)));
}

// The exact block's stop band is the Butterworth one, 10 log10(1 + x^2n)
// at x = 2 and 10; every stage meets its factor, and the one-stage design
// shows the damping table's Q = 1 / 1.413 against 1 / sqrt 2.
TEST(StageChecks, ExactBlockMeetsButterworth) {
  for (char kind : {'L', 'H'})
    for (int stages = 1; stages <= 4; ++stages) {
      CircuitFile file = ReadCircuit(DesignedCircuitFile({kind, stages, 10, 1000}), "design.ckt");
      AnalysisOptions options;
      options.monte_carlo.trials = 0;
      Analysis analysis = Analyze(file, options, nullptr);
      const BlockResult& exact = analysis.blocks[analysis.exact];
      const double order = 2 * stages;
      SCOPED_TRACE(std::string(1, kind) + std::to_string(stages));
      EXPECT_NEAR(exact.stop_near_db, 10 * std::log10(1 + std::pow(2.0, 2 * order)), 0.05);
      EXPECT_NEAR(exact.stop_far_db, 10 * std::log10(1 + std::pow(10.0, 2 * order)), 0.05);
      for (const StageResult& stage : exact.stages) {
        ASSERT_TRUE(stage.targeted) << stage.title;
        EXPECT_LT(std::fabs(stage.q_target_error), 2e-3) << stage.title;
        EXPECT_LT(std::fabs(stage.f0_target_error), 1e-6) << stage.title;
      }
      if (stages == 1) {
        EXPECT_NEAR(exact.stages[0].target_q, 1 / std::sqrt(2.0), 1e-12);
        EXPECT_NEAR(exact.stages[0].fit.q, 1 / 1.413, 5e-5);  // the file's 7 digits
        EXPECT_NEAR(exact.stages[0].q_target_error, std::sqrt(2.0) / 1.413 - 1, 7e-5);
      }
    }
}

}  // namespace
}  // namespace morvane::sim
