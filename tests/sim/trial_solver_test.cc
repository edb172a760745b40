#include "sim/trials/trial_solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "sim/read/circuit_reader.h"
#include "sim/solve/block_solver.h"
#include "sim/trials/random.h"
#include "tests/sim/design_fixture.h"

namespace morvane::sim {
namespace {

using testing::DesignedCircuitFile;
using testing::DesignRequest;

constexpr double kTwoPi = 6.283185307179586;

constexpr int L = TrialSolver::kLanes;

// Each test runs the base code, and the AVX2 code where the processor has it.
class TrialSolverTest : public ::testing::TestWithParam<TrialSolver::Code> {
 protected:
  void SetUp() override {
    if (GetParam() == TrialSolver::Code::kWidest && !__builtin_cpu_supports("avx2"))
      GTEST_SKIP() << "no AVX2 on this processor";
  }
  TrialSolver Solver(const BlockModel& model) const {
    TrialSolver solver(model, GetParam());
    EXPECT_EQ(solver.avx2(), GetParam() == TrialSolver::Code::kWidest);
    return solver;
  }
};
INSTANTIATE_TEST_SUITE_P(Code, TrialSolverTest,
                         ::testing::Values(TrialSolver::Code::kBase, TrialSolver::Code::kWidest),
                         [](const auto& info) {
                           return info.param == TrialSolver::Code::kBase ? "Base" : "Widest";
                         });

// L sets of values spread uniformly by `spread` around the nominal ones,
// laid out as TrialSolver takes them.
std::vector<double> Spread(const BlockModel& model, Random& random, double spread) {
  std::vector<double> lanes(model.nominal.size() * L);
  for (int l = 0; l < L; ++l)
    for (std::size_t p = 0; p < model.nominal.size(); ++p)
      lanes[p * L + l] = model.nominal[p] * (1 + spread * random.Symmetric());
  return lanes;
}

std::vector<double> Lane(const std::vector<double>& lanes, int lane) {
  std::vector<double> values(lanes.size() / L);
  for (std::size_t p = 0; p < values.size(); ++p) values[p] = lanes[p * L + lane];
  return values;
}

// Every lane it calls exact matches the full solver's gain, and its
// stability verdict is the full solver's, on sound designs, on ones whose
// rounded blocks have unstable stages, and from deep in the stop band to
// the pass band. Near the cut-off, where the Monte Carlo runs, every lane
// is answered.
TEST_P(TrialSolverTest, AgreesWithTheFullSolver) {
  Random random(7);
  for (DesignRequest design :
       {DesignRequest{'L', 4, 10, 1000}, DesignRequest{'H', 3, 100, 50},
        DesignRequest{'L', 2, 1000, 1000}, DesignRequest{'H', 1, 1, 50000}}) {
    CircuitFile file = ReadCircuit(DesignedCircuitFile(design), "trial.ckt");
    for (const Block& block : file.blocks) {
      BlockModel model = BuildBlockModel(block, file.name);
      TrialSolver reduced = Solver(model);
      ASSERT_TRUE(reduced.usable()) << block.name;
      BlockSolver full(model, SolveMode::kSections);
      const double w = kTwoPi * design.fc;
      int unstable = 0;
      for (int batch = 0; batch < 20; ++batch) {
        std::vector<double> lanes = Spread(model, random, 0.05);
        reduced.Prepare(lanes.data());
        bool stable[L];
        reduced.Stable(w, stable);
        for (double x : {1.0, 0.01, 0.3, 3.0, 100.0}) {
          Complex gain[L];
          reduced.Gain(w * x, gain);
          for (int l = 0; l < L; ++l) {
            std::vector<double> values = Lane(lanes, l);
            ASSERT_TRUE(full.Solve(Complex(0, w * x), values, true));
            if (x == 1.0) {
              EXPECT_TRUE(reduced.exact(l)) << block.name;
            }
            if (!reduced.exact(l)) continue;
            EXPECT_LT(std::abs(gain[l] / full.gain() - 1.0), 1e-11)
                << block.name << " at " << x << " fc";
          }
        }
        for (int l = 0; l < L; ++l) {
          EXPECT_EQ(stable[l], full.Stable(Lane(lanes, l), w)) << block.name;
          unstable += !stable[l];
        }
      }
      // The gain-1000 design's rounded blocks are unstable in most sets.
      if (design.gain == 1000 && block.name != "FILT") {
        EXPECT_GT(unstable, 0) << block.name;
      }
    }
  }
}

// A frequency of its own per lane gives each lane, to the bit, what the
// one frequency for all gives it there.
TEST_P(TrialSolverTest, EachLaneAtItsOwnFrequencyIsThatLaneAtIt) {
  CircuitFile file = ReadCircuit(DesignedCircuitFile({'H', 3, 10, 1000}), "each.ckt");
  BlockModel model = BuildBlockModel(file.blocks[2], file.name);
  TrialSolver reduced = Solver(model);
  Random random(5);
  const std::vector<double> lanes = Spread(model, random, 0.01);
  reduced.Prepare(lanes.data());
  const double omega[L] = {kTwoPi * 300, kTwoPi * 1000, kTwoPi * 1234.5, kTwoPi * 9e4};
  Complex each[L];
  reduced.Gain(omega, each);
  for (int l = 0; l < L; ++l) {
    Complex one[L];
    reduced.Gain(omega[l], one);
    EXPECT_EQ(std::memcmp(&each[l], &one[l], sizeof(Complex)), 0) << l;
  }
}

// Deep in a low-pass block's stop band the stages' closed form has no
// cancellation to fear and answers every lane exactly.
TEST_P(TrialSolverTest, StaysExactDeepInTheStopBand) {
  CircuitFile file = ReadCircuit(DesignedCircuitFile({'L', 4, 10, 1000}), "deep.ckt");
  BlockModel model = BuildBlockModel(file.blocks[0], file.name);
  TrialSolver reduced = Solver(model);
  ASSERT_TRUE(reduced.usable());
  BlockSolver full(model, SolveMode::kSections);
  Random random(11);
  std::vector<double> lanes = Spread(model, random, 0.01);
  reduced.Prepare(lanes.data());
  Complex gain[L];
  reduced.Gain(kTwoPi * 1e6, gain);
  for (int l = 0; l < L; ++l) {
    EXPECT_TRUE(reduced.exact(l));
    ASSERT_TRUE(full.Solve(Complex(0, kTwoPi * 1e6), Lane(lanes, l), true));
    EXPECT_LT(std::abs(gain[l] / full.gain() - 1.0), 1e-11);
  }
}

// A lane whose stage is all but undamped cannot trust its damping's sign
// and is handed back; Prepare starts every lane afresh.
TEST_P(TrialSolverTest, HandsBackALaneWhoseDampingCancels) {
  CircuitFile file = ReadCircuit(DesignedCircuitFile({'L', 1, 3, 1000}), "edge.ckt");
  BlockModel model = BuildBlockModel(file.blocks[0], file.name);
  TrialSolver reduced = Solver(model);
  ASSERT_TRUE(reduced.usable());
  std::optional<StageRoles> stage = SectionStage(model, model.sections.front());
  ASSERT_TRUE(stage);
  // d1 = C1 (g1 + g2) + C2 g2 (1 - K) is 0 where K = 1 + C1 (g1 + g2) / (C2 g2);
  // R3 = 1 and R4 = K - 1 give that K, less the op-amp's finite gain.
  std::vector<double> lanes(model.nominal.size() * L);
  for (std::size_t p = 0; p < model.nominal.size(); ++p)
    for (int l = 0; l < L; ++l) lanes[p * L + l] = model.nominal[p];
  auto at = [&](int part) { return model.nominal[static_cast<std::size_t>(part)]; };
  const double g1 = 1 / at(stage->r1), g2 = 1 / at(stage->r2);
  const double k = 1 + at(stage->c1) * (g1 + g2) / (at(stage->c2) * g2);
  const double a0 = at(stage->opamp);
  // K' = 1 / (beta + 1 / A) = k: beta = 1 / k - 1 / A = 1 / (1 + r4 / r3).
  const double r4 = 1 / (1 / k - 1 / a0) - 1;
  lanes[static_cast<std::size_t>(stage->r3) * L + 1] = 1;
  lanes[static_cast<std::size_t>(stage->r4) * L + 1] = r4;
  reduced.Prepare(lanes.data());
  EXPECT_TRUE(reduced.exact(0));
  EXPECT_FALSE(reduced.exact(1));
  for (std::size_t p = 0; p < model.nominal.size(); ++p) lanes[p * L + 1] = model.nominal[p];
  reduced.Prepare(lanes.data());
  for (int l = 0; l < L; ++l) EXPECT_TRUE(reduced.exact(l));
}

// The size of the gain alone is that of the gain, in the pass band, the
// stop band and at the corner, for both kinds; a lane whose stage has a Q
// above some 500 is handed back, as its |H|^2 might have cancelled.
TEST_P(TrialSolverTest, ThePowerIsTheGainsSize) {
  Random random(9);
  for (DesignRequest design : {DesignRequest{'L', 4, 10, 1000}, DesignRequest{'H', 3, 2.5, 50},
                               DesignRequest{'L', 1, 1, 50000}}) {
    CircuitFile file = ReadCircuit(DesignedCircuitFile(design), "power.ckt");
    for (const Block& block : file.blocks) {
      BlockModel model = BuildBlockModel(block, file.name);
      TrialSolver reduced = Solver(model);
      const std::vector<double> lanes = Spread(model, random, 0.05);
      reduced.Prepare(lanes.data());
      reduced.PreparePowers();
      std::vector<TrialSolver::PowerPoint> points;
      for (double x : {1e-3, 0.3, 1.0, 1.7, 30.0, 1e3}) points.emplace_back(kTwoPi * design.fc * x);
      std::vector<double> power(points.size() * L);
      reduced.Power(points.data(), points.size(), power.data());
      for (std::size_t k = 0; k < points.size(); ++k) {
        Complex gain[L];
        reduced.Gain(std::sqrt(points[k].omega2), gain);
        const double omega[L] = {std::sqrt(points[k].omega2), std::sqrt(points[k].omega2),
                                 std::sqrt(points[k].omega2), std::sqrt(points[k].omega2)};
        double each[L];
        reduced.Power(omega, each);
        for (int l = 0; l < L; ++l) {
          ASSERT_TRUE(reduced.exact(l)) << block.name;
          EXPECT_NEAR(power[k * L + l] / std::norm(gain[l]), 1, 1e-12) << block.name << " " << k;
          EXPECT_NEAR(each[l] / power[k * L + l], 1, 1e-14);
        }
      }
    }
  }
  // A stage of Q near 1000: R4 set so K comes within a hair of 3 - 1/Q.
  CircuitFile file = ReadCircuit(DesignedCircuitFile({'L', 1, 2, 1000}), "q.ckt");
  BlockModel model = BuildBlockModel(file.blocks[0], file.name);
  std::optional<StageRoles> stage = SectionStage(model, model.sections.front());
  ASSERT_TRUE(stage);
  std::vector<double> lanes(model.nominal.size() * L);
  for (std::size_t p = 0; p < model.nominal.size(); ++p)
    for (int l = 0; l < L; ++l) lanes[p * L + l] = model.nominal[p];
  for (int l = 0; l < L; ++l) {
    // Equal parts R, C: Q = 1 / (3 - K); Q of 2, 100, 1000, 10000.
    const double q = std::vector<double>{2, 100, 1000, 10000}[static_cast<std::size_t>(l)];
    for (int part : {stage->r1, stage->r2}) lanes[static_cast<std::size_t>(part) * L + l] = 10000;
    for (int part : {stage->c1, stage->c2}) lanes[static_cast<std::size_t>(part) * L + l] = 1e-8;
    lanes[static_cast<std::size_t>(stage->r3) * L + l] = 10000;
    lanes[static_cast<std::size_t>(stage->r4) * L + l] = 10000 * (2 - 1 / q);
  }
  TrialSolver reduced = Solver(model);
  reduced.Prepare(lanes.data());
  reduced.PreparePowers();
  EXPECT_TRUE(reduced.exact(0));
  EXPECT_TRUE(reduced.exact(1));
  EXPECT_FALSE(reduced.exact(2));
  EXPECT_FALSE(reduced.exact(3));
}

// Sets that differ in their capacitors alone: PrepareCapacitors after the
// first set's Prepare gives what Prepare gives the second set, to the bit.
TEST_P(TrialSolverTest, OtherCapacitorsAloneGivePreparesBits) {
  Random random(21);
  for (DesignRequest design : {DesignRequest{'L', 4, 10, 1000}, DesignRequest{'H', 3, 2.5, 50},
                               DesignRequest{'L', 2, 1, 1000}}) {
    CircuitFile file = ReadCircuit(DesignedCircuitFile(design), "caps.ckt");
    BlockModel model = BuildBlockModel(file.blocks[2], file.name);
    const std::vector<double> first = Spread(model, random, 0.01);
    std::vector<double> second = first;
    for (std::size_t p = 0; p < model.nominal.size(); ++p)
      if (model.capacitor[p])
        for (int l = 0; l < L; ++l)
          second[p * L + l] = model.nominal[p] * (1 + 0.05 * random.Symmetric());
    TrialSolver fresh = Solver(model), reused = Solver(model);
    fresh.Prepare(second.data());
    reused.Prepare(first.data());
    reused.PrepareCapacitors(second.data());
    bool stable_fresh[L], stable_reused[L];
    fresh.Stable(kTwoPi * design.fc, stable_fresh);
    reused.Stable(kTwoPi * design.fc, stable_reused);
    Complex a[L], b[L];
    fresh.Gain(kTwoPi * design.fc * 0.7, a);
    reused.Gain(kTwoPi * design.fc * 0.7, b);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << design.stages;
    for (int l = 0; l < L; ++l) {
      EXPECT_EQ(stable_fresh[l], stable_reused[l]);
      EXPECT_EQ(fresh.exact(l), reused.exact(l));
    }
  }
}

// The two compiled forms give the same bits.
TEST(TrialSolverCode, TheBaseAndTheAvx2CodeAgreeBitForBit) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this processor";
  CircuitFile file = ReadCircuit(DesignedCircuitFile({'H', 3, 100, 50}), "bits.ckt");
  for (const Block& block : file.blocks) {
    BlockModel model = BuildBlockModel(block, file.name);
    TrialSolver base(model, TrialSolver::Code::kBase), widest(model);
    ASSERT_TRUE(widest.avx2());
    Random random(3);
    for (int batch = 0; batch < 50; ++batch) {
      std::vector<double> lanes = Spread(model, random, 0.05);
      base.Prepare(lanes.data());
      widest.Prepare(lanes.data());
      bool stable_base[L], stable_widest[L];
      base.Stable(kTwoPi * 50, stable_base);
      widest.Stable(kTwoPi * 50, stable_widest);
      for (double hz : {5.0, 50.0, 500.0}) {
        Complex a[L], b[L];
        base.Gain(kTwoPi * hz, a);
        widest.Gain(kTwoPi * hz, b);
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << block.name << " at " << hz << " Hz";
      }
      base.PreparePowers();
      widest.PreparePowers();
      const TrialSolver::PowerPoint points[] = {TrialSolver::PowerPoint(kTwoPi * 5),
                                                TrialSolver::PowerPoint(kTwoPi * 50),
                                                TrialSolver::PowerPoint(kTwoPi * 500)};
      double power_base[3 * L], power_widest[3 * L];
      base.Power(points, 3, power_base);
      widest.Power(points, 3, power_widest);
      EXPECT_EQ(std::memcmp(power_base, power_widest, sizeof power_base), 0) << block.name;
      for (int l = 0; l < L; ++l) {
        EXPECT_EQ(stable_base[l], stable_widest[l]);
        EXPECT_EQ(base.exact(l), widest.exact(l));
      }
    }
  }
}

// Anything but the designer's stages leaves the block to the full solver:
// sections of more than two capacitors, as when an output resistance joins
// the stages into one system, a resistor added by hand to a stage, a source
// resistance before the first.
TEST_P(TrialSolverTest, LeavesAnyOtherBlockToTheFullSolver) {
  CircuitFile file = ReadCircuit(DesignedCircuitFile({'L', 2, 4, 1000}), "rout.ckt");
  Block output_resistance = file.blocks[0];
  for (Part& part : output_resistance.parts)
    if (part.kind == PartKind::kOpAmp) part.output_resistance = 50;
  Block by_hand = file.blocks[0];
  const auto amp = std::find_if(by_hand.parts.begin(), by_hand.parts.end(),
                                [](const Part& p) { return p.kind == PartKind::kOpAmp; });
  ASSERT_NE(amp, by_hand.parts.end());
  Part extra;
  extra.kind = PartKind::kResistor;
  extra.line = amp->line;
  extra.nodes = {amp->nodes[2], "0"};
  extra.value = 1e7;
  by_hand.parts.insert(amp + 1, extra);
  EXPECT_FALSE(Solver(BuildBlockModel(output_resistance, file.name)).usable());
  EXPECT_FALSE(Solver(BuildBlockModel(by_hand, file.name)).usable());
  EXPECT_FALSE(Solver(BuildBlockModel(file.blocks[0], file.name, {600, 0})).usable());
  EXPECT_TRUE(Solver(BuildBlockModel(file.blocks[0], file.name)).usable());
}

}  // namespace
}  // namespace morvane::sim
