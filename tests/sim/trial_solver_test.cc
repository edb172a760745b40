#include "sim/trials/trial_solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/read/circuit_reader.h"
#include "sim/solve/block_solver.h"
#include "sim/trials/random.h"
#include "tests/sim/design_fixture.h"

namespace morvane::sim {
namespace {

using testing::DesignedCircuitFile;
using testing::DesignRequest;

constexpr double kTwoPi = 6.283185307179586;

// Each test runs with two lanes, and with four where the processor has AVX2.
template <typename Lanes>
class TrialSolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Lanes::value > WidestTrialLanes()) GTEST_SKIP() << "no AVX2 on this processor";
  }
};
using LaneCounts = ::testing::Types<std::integral_constant<int, 2>, std::integral_constant<int, 4>>;
TYPED_TEST_SUITE(TrialSolverTest, LaneCounts);

// L sets of values spread uniformly by `spread` around the nominal ones,
// laid out as TrialSolver<L> takes them.
template <int L>
std::vector<double> Spread(const BlockModel& model, Random& random, double spread) {
  std::vector<double> lanes(model.nominal.size() * L);
  for (int l = 0; l < L; ++l)
    for (std::size_t p = 0; p < model.nominal.size(); ++p)
      lanes[p * L + l] = model.nominal[p] * (1 + spread * random.Symmetric());
  return lanes;
}

template <int L>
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
TYPED_TEST(TrialSolverTest, AgreesWithTheFullSolver) {
  constexpr int L = TypeParam::value;
  Random random(7);
  for (DesignRequest design :
       {DesignRequest{'L', 4, 10, 1000}, DesignRequest{'H', 3, 100, 50},
        DesignRequest{'L', 2, 1000, 1000}, DesignRequest{'H', 1, 1, 50000}}) {
    CircuitFile file = ReadCircuit(DesignedCircuitFile(design), "trial.ckt");
    for (const Block& block : file.blocks) {
      BlockModel model = BuildBlockModel(block, file.name);
      TrialSolver<L> reduced(model);
      ASSERT_TRUE(reduced.usable()) << block.name;
      BlockSolver full(model, SolveMode::kSections);
      const double w = kTwoPi * design.fc;
      int unstable = 0;
      for (int batch = 0; batch < 20; ++batch) {
        std::vector<double> lanes = Spread<L>(model, random, 0.05);
        reduced.Prepare(lanes.data());
        bool stable[L];
        reduced.Stable(w, stable);
        for (double x : {1.0, 0.01, 0.3, 3.0, 100.0}) {
          Complex gain[L];
          reduced.Gain(w * x, gain);
          for (int l = 0; l < L; ++l) {
            std::vector<double> values = Lane<L>(lanes, l);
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
          EXPECT_EQ(stable[l], full.Stable(Lane<L>(lanes, l), w)) << block.name;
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

// Deep in a low-pass block's stop band the general reduction's capacitor
// correction nearly cancels each stage's resistive solution; rather than
// answer with the digits left, it hands every lane back to the full solver.
// A Sallen-Key stage as morvane writes it is solved in closed form, which
// has no such cancellation there and answers exactly. A resistor added by
// hand to the first stage's plus input makes that stage a general one.
TYPED_TEST(TrialSolverTest, HandsTheDeepStopBandBackUnlessInClosedForm) {
  constexpr int L = TypeParam::value;
  for (bool by_hand : {false, true}) {
    CircuitFile file = ReadCircuit(DesignedCircuitFile({'L', 4, 10, 1000}), "deep.ckt");
    Block block = file.blocks[0];
    if (by_hand) {
      const auto amp = std::find_if(block.parts.begin(), block.parts.end(),
                                    [](const Part& p) { return p.kind == PartKind::kOpAmp; });
      ASSERT_NE(amp, block.parts.end());
      Part extra;
      extra.kind = PartKind::kResistor;
      extra.line = amp->line;
      extra.nodes = {amp->nodes[2], "0"};
      extra.value = 1e7;
      block.parts.insert(amp + 1, extra);
    }
    BlockModel model = BuildBlockModel(block, file.name);
    TrialSolver<L> reduced(model);
    ASSERT_TRUE(reduced.usable());
    BlockSolver full(model, SolveMode::kSections);
    Random random(11);
    std::vector<double> lanes = Spread<L>(model, random, 0.01);
    reduced.Prepare(lanes.data());
    Complex gain[L];
    reduced.Gain(kTwoPi * 1e6, gain);
    for (int l = 0; l < L; ++l) {
      EXPECT_EQ(reduced.exact(l), !by_hand) << (by_hand ? "by hand" : "as designed");
      if (!reduced.exact(l)) continue;
      ASSERT_TRUE(full.Solve(Complex(0, kTwoPi * 1e6), Lane<L>(lanes, l), true));
      EXPECT_LT(std::abs(gain[l] / full.gain() - 1.0), 1e-11);
    }
    // Prepare starts every lane afresh.
    reduced.Prepare(lanes.data());
    reduced.Gain(kTwoPi * 1000, gain);
    for (int l = 0; l < L; ++l) EXPECT_TRUE(reduced.exact(l));
  }
}

// Sections of more than two capacitors, as when an output resistance joins
// the stages into one system, are left to the full solver.
TYPED_TEST(TrialSolverTest, LeavesLargeSectionsToTheFullSolver) {
  constexpr int L = TypeParam::value;
  CircuitFile file = ReadCircuit(DesignedCircuitFile({'L', 2, 4, 1000}), "rout.ckt");
  Block block = file.blocks[0];
  for (Part& part : block.parts)
    if (part.kind == PartKind::kOpAmp) part.output_resistance = 50;
  EXPECT_FALSE(TrialSolver<L>(BuildBlockModel(block, file.name)).usable());
  EXPECT_TRUE(TrialSolver<L>(BuildBlockModel(file.blocks[0], file.name)).usable());
}

}  // namespace
}  // namespace morvane::sim
