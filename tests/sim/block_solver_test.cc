#include "sim/solve/block_solver.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/read/circuit_reader.h"
#include "sim/read/errors.h"
#include "sim/read/text_util.h"
#include "sim/study/analysis.h"
#include "tests/sim/case_name.h"
#include "tests/sim/design_fixture.h"

namespace morvane::sim {
namespace {

using testing::DesignedCircuitFile;
using testing::DesignRequest;

constexpr double kTwoPi = 6.283185307179586;

double Db(std::complex<long double> h) { return 20 * std::log10(static_cast<double>(std::abs(h))); }

// The stage's transfer function in closed form, with the op-amp's finite gain
// A entering as the effective gain K' = A K / (K + A), in long double.
std::complex<long double> ClosedFormStage(char kind, const std::vector<double>& v,
                                          std::size_t first, bool open_r3, double f) {
  // Parts in block order; low-pass: R1 R2 C1 OPA C2 [R3] R4|SHO, high-pass: C C R1 OPA R2 [R3]
  // R4|SHO.
  long double a = v[first + 3];
  long double k = open_r3 ? 1.0L : 1.0L + static_cast<long double>(v[first + 6]) / v[first + 5];
  long double ke = a * k / (k + a);
  std::complex<long double> s(0, kTwoPi * f);
  if (kind == 'L') {
    long double r1 = v[first], r2 = v[first + 1], c1 = v[first + 2], c2 = v[first + 4];
    return ke / (s * s * (r1 * r2 * c1 * c2) + s * (c1 * (r1 + r2) + c2 * r1 * (1 - ke)) + 1.0L);
  }
  long double cin = v[first], cb = v[first + 1], rg = v[first + 2], rf = v[first + 4];
  std::complex<long double> s2 = s * s * (cin * cb * rg * rf);
  return ke * s2 / (s2 + s * (cb * rg * (1 - ke) + (cin + cb) * rf) + 1.0L);
}

std::complex<long double> ClosedFormBlock(char kind, const Block& block, double f) {
  std::vector<double> values;
  for (const Part& p : block.parts) values.push_back(p.value);
  std::complex<long double> h = 1;
  for (std::size_t k = 0; k < block.stages.size(); ++k) {
    std::size_t first = block.stages[k].first_part;
    std::size_t end =
        k + 1 < block.stages.size() ? block.stages[k + 1].first_part : block.parts.size();
    h *= ClosedFormStage(kind, values, first, end - first == 6, f);
  }
  return h;
}

struct DeepCase {
  DesignRequest design;
  double frequency;
};

class DeepStopBand : public ::testing::TestWithParam<DeepCase> {};

// Far below -300 dB both solving paths still give the true response, not
// rounding noise: they match the closed form to a millionth of a dB.
TEST_P(DeepStopBand, MatchesTheClosedFormInBothModes) {
  const DeepCase& c = GetParam();
  CircuitFile file = ReadCircuit(DesignedCircuitFile(c.design), "deep.ckt");
  for (const Block& block : file.blocks) {
    BlockModel model = BuildBlockModel(block, file.name);
    EXPECT_TRUE(model.separable);
    double expected = Db(ClosedFormBlock(c.design.kind, block, c.frequency));
    EXPECT_LT(expected, -300) << block.name;
    for (SolveMode mode : {SolveMode::kSections, SolveMode::kWhole}) {
      BlockSolver solver(model, mode);
      ASSERT_TRUE(solver.Solve(Complex(0, kTwoPi * c.frequency), true));
      EXPECT_NEAR(20 * std::log10(std::abs(solver.gain())), expected, 1e-6) << block.name;
      EXPECT_LT(solver.residual(), 1e-12);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Designs, DeepStopBand,
    ::testing::Values(DeepCase{{'L', 4, 1, 10}, 20000}, DeepCase{{'L', 4, 100, 10}, 20000},
                      DeepCase{{'H', 4, 1, 50000}, 10}, DeepCase{{'H', 3, 10, 50000}, 10}),
    [](const ::testing::TestParamInfo<DeepCase>& info) {
      const DeepCase& c = info.param;
      return testing::CaseName(std::string(c.design.kind == 'H' ? "high-pass " : "low-pass ") +
                               std::to_string(c.design.stages) + " stages gain " +
                               ShortText(c.design.gain) + " Fc " + ShortText(c.design.fc) + " at " +
                               ShortText(c.frequency) + " Hz");
    });

// Stage by stage and all at once agree everywhere on the sweep, for both
// kinds, unity and high gains.
TEST(BlockSolver, StageByStageAgreesWithTheWholeBlock) {
  for (DesignRequest design : {DesignRequest{'L', 3, 10, 1000}, DesignRequest{'H', 4, 100, 1000},
                               DesignRequest{'L', 1, 1, 50000}, DesignRequest{'H', 2, 2, 10}}) {
    CircuitFile file = ReadCircuit(DesignedCircuitFile(design), "agree.ckt");
    for (const Block& block : file.blocks) {
      BlockModel model = BuildBlockModel(block, file.name);
      EXPECT_EQ(model.sections.size(), static_cast<std::size_t>(design.stages));
      BlockSolver stages(model, SolveMode::kSections), whole(model, SolveMode::kWhole);
      for (double f = 1; f < 1e6; f *= 1.7) {
        ASSERT_TRUE(stages.Solve(Complex(0, kTwoPi * f), true));
        ASSERT_TRUE(whole.Solve(Complex(0, kTwoPi * f), true));
        EXPECT_LT(std::abs(stages.gain() / whole.gain() - 1.0), 1e-10) << block.name << " at " << f;
      }
    }
  }
}

// A follower with input and output resistance: out = (A + r) / (1 + A + r)
// with r = rout / rin, at every frequency; without rin it is A / (1 + A).
TEST(BlockSolver, OpAmpInputAndOutputResistance) {
  struct Case {
    const char* amp;
    double expected;
  };
  for (Case c : {Case{"OPA 3 3 1 A=10 R1=1000 R2=500", 10.5 / 11.5},
                 Case{"OPA 3 3 1 A=10 R2=500", 10.0 / 11}, Case{"OPA 3 3 1 A=10", 10.0 / 11}}) {
    CircuitFile file =
        ReadCircuit(std::string("BLK\n") + c.amp + "\nX : 2POR 1 3\nEND\n", "follower.ckt");
    BlockModel model = BuildBlockModel(file.blocks[0], file.name);
    BlockSolver solver(model, SolveMode::kSections);
    for (double f : {0.0, 1e3, 1e9}) {
      ASSERT_TRUE(solver.Solve(Complex(0, f), true));
      EXPECT_NEAR(solver.gain().real(), c.expected, 1e-14) << c.amp;
      EXPECT_NEAR(solver.gain().imag(), 0, 1e-14) << c.amp;
    }
  }
}

// An op-amp output with output resistance does not cut the cascade.
TEST(BlockSolver, OutputResistanceJoinsTheStages) {
  CircuitFile file = ReadCircuit(DesignedCircuitFile({'L', 2, 4, 1000}), "rout.ckt");
  Block block = file.blocks[0];
  BlockModel ideal = BuildBlockModel(block, file.name);
  for (Part& part : block.parts)
    if (part.kind == PartKind::kOpAmp) part.output_resistance = 50;
  BlockModel real = BuildBlockModel(block, file.name);
  EXPECT_TRUE(ideal.separable);
  EXPECT_FALSE(real.separable);
  BlockSolver a(ideal, SolveMode::kSections), b(real, SolveMode::kSections);
  ASSERT_TRUE(a.Solve(Complex(0, kTwoPi * 1000), true));
  ASSERT_TRUE(b.Solve(Complex(0, kTwoPi * 1000), true));
  // 50 ohms behind a loop gain of 1e6 hardly shows, but it is there.
  EXPECT_NE(a.gain(), b.gain());
  EXPECT_LT(std::abs(a.gain() / b.gain() - 1.0), 1e-4);
}

struct BadBlock {
  const char* text;
  int line;
  const char* message;
};

class BadBlockModel : public ::testing::TestWithParam<BadBlock> {};

TEST_P(BadBlockModel, IsRefusedWithTheBlockNamed) {
  const BadBlock& c = GetParam();
  CircuitFile file = ReadCircuit(c.text, "bad.ckt");
  try {
    AnalysisOptions options;
    options.monte_carlo.trials = 10;
    Analyze(file, options, nullptr);
    FAIL() << "accepted";
  } catch (const CircuitError& error) {
    EXPECT_EQ(error.line(), c.line) << error.located();
    EXPECT_NE(std::string(error.what()).find("block X"), std::string::npos) << error.located();
    EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.located();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadBlockModel,
    ::testing::Values(
        BadBlock{"BLK\nRES 1 2 R=1\nRES 2 7 R=1\nCAP 2 0 C=1nF\nX : 2POR 1 2\nEND\n", 3,
                 "node 7 connects to nothing"},
        BadBlock{"BLK\nRES 1 2 R=1\nOPA 2 3 2 A=10\nOPA 2 3 2 A=10\nX : 2POR 1 3\nEND\n", 4,
                 "joined to the output"},
        BadBlock{"BLK\nRES 1 2 R=1\nOPA 2 0 2 A=10\nX : 2POR 1 2\nEND\n", 3, "shorted to ground"},
        BadBlock{"BLK\nRES 1 2 R=1\nSHO 1 0\nX : 2POR 1 2\nEND\n", 3, "joins the input to ground"},
        BadBlock{"BLK\nRES 1 2 R=1\nCAP 2 0 C=1\nX : 2POR 1 5\nEND\n", 4,
                 "output node 5 is not used"},
        // Node 5 meets only op-amp inputs: nothing fixes its voltage.
        BadBlock{
            "BLK\nRES 1 2 R=1\nOPA 5 3 2 A=10\nOPA 5 4 3 A=10\nRES 4 0 R=1\nX : 2POR 1 4\nEND\n", 1,
            "singular"}),
    [](const ::testing::TestParamInfo<BadBlock>& info) {
      return testing::CaseName(info.param.message);
    });

// Solving only as far as a stage's output gives that part of the cascade
// bit for bit as the whole solve does.
TEST(BlockSolver, SolvingThroughANodeMatchesTheWholeSolve) {
  CircuitFile file = ReadCircuit(DesignedCircuitFile({'H', 3, 10, 1000}), "through.ckt");
  BlockModel model = BuildBlockModel(file.blocks[1], file.name);
  BlockSolver whole(model, SolveMode::kSections);
  ASSERT_TRUE(whole.Solve(Complex(0, kTwoPi * 700), true));
  for (const StageSpan& stage : model.stages) {
    BlockSolver part(model, SolveMode::kSections);
    ASSERT_TRUE(part.SolveThrough(Complex(0, kTwoPi * 700), stage.output, true));
    EXPECT_EQ(part.voltage(stage.output), whole.voltage(stage.output)) << stage.title;
    EXPECT_EQ(part.voltage(stage.input), whole.voltage(stage.input)) << stage.title;
  }
}

// After a solve at s, one part changed and the cascade solved again from
// the first section the part enters, to the end or as far as a stage's
// output, gives the output bit for bit as a whole solve; the sections
// before it do not depend on the part.
TEST(BlockSolver, SolvingFromAPartsSectionMatchesTheWholeSolve) {
  CircuitFile file = ReadCircuit(DesignedCircuitFile({'L', 4, 10, 1000}), "from.ckt");
  BlockModel model = BuildBlockModel(file.blocks[2], file.name);
  const Complex s(0, kTwoPi * 900);
  BlockSolver whole(model, SolveMode::kSections), from(model, SolveMode::kSections);
  std::vector<int> firsts;
  for (std::size_t p = 0; p < model.nominal.size(); ++p) {
    std::vector<double> values = model.nominal;
    values[p] *= 1.01;
    ASSERT_TRUE(from.Solve(s, true));
    const int first = from.FirstSectionOf(static_cast<int>(p));
    ASSERT_TRUE(from.SolveFrom(s, values, first, true));
    ASSERT_TRUE(whole.Solve(s, values, true));
    EXPECT_EQ(from.gain(), whole.gain()) << "part " << p;
    firsts.push_back(first);
    // Only as far as a later stage's output (SolveBetween): the same bits there.
    for (const StageSpan& stage : model.stages) {
      if (from.SectionOf(stage.output) < first) continue;
      ASSERT_TRUE(from.Solve(s, true));
      ASSERT_TRUE(from.SolveBetween(s, values, first, stage.output, true));
      EXPECT_EQ(from.voltage(stage.output), whole.voltage(stage.output))
          << "part " << p << ", " << stage.title;
    }
  }
  // Every stage's parts enter their own section, the first stage's the first.
  EXPECT_EQ(firsts.front(), 0);
  EXPECT_EQ(firsts.back(), static_cast<int>(model.sections.size()) - 1);
}

// Node groups are merged without recursion: a chain of 700 000 shorts, its
// nodes first met in the opposite order, overflowed the stack (signal 11).
// The chain is one node between two resistors, carrying every capacitor.
TEST(BlockModel, ALongChainOfShortsIsMerged) {
  constexpr int kChain = 700000;
  std::string text = "BLK\nRES 1 2 R=1k\n";
  for (int k = 2; k <= kChain + 1; ++k) text += "CAP " + std::to_string(k) + " 0 C=1n\n";
  for (int k = kChain; k >= 2; --k)
    text += "SHO " + std::to_string(k) + " " + std::to_string(k + 1) + "\n";
  const std::string last = std::to_string(kChain + 2);
  text += "SHO " + std::to_string(kChain + 1) + " " + last + "\nRES " + last +
          " 0 R=1k\nX : 2POR 1 " + last + "\nEND\n";
  // Studied as morvane-sim studies a file, without trials.
  AnalysisOptions options;
  options.monte_carlo.trials = 0;
  const Analysis analysis = Analyze(ReadCircuit(text, "chain.ckt"), options, nullptr);
  ASSERT_EQ(analysis.blocks.size(), 1u);
  const BlockResult& block = analysis.blocks[0];
  EXPECT_EQ(block.name, "X");
  EXPECT_EQ(analysis.exact, 0u);
  EXPECT_FALSE(block.unstable);
  ASSERT_EQ(block.gain_db.size(), analysis.frequencies.size());
  for (std::size_t i = 0; i < block.gain_db.size(); ++i) {
    const double w = kTwoPi * analysis.frequencies[i];
    const double expected = -20 * std::log10(std::abs(Complex(2, w * 1e3 * kChain * 1e-9)));
    EXPECT_NEAR(block.gain_db[i], expected, 1e-6) << analysis.frequencies[i] << " Hz";
  }
}

}  // namespace
}  // namespace morvane::sim
