// The pieces --optimize is built from: the stage's roles and its transfer
// function, the standard values as the designer writes them, the rewrite.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "sim/choose/circuit_rewrite.h"
#include "sim/choose/sallen_key.h"
#include "sim/choose/series_values.h"
#include "sim/read/circuit_reader.h"
#include "sim/read/errors.h"
#include "sim/solve/block_solver.h"
#include "tests/sim/design_fixture.h"

namespace morvane::sim {
namespace {

// The stage formula against the nodal solver on every stage of the
// designer's blocks: roles found right, and a and b as the circuit has them.
TEST(SallenKey, TheStageResponseIsTheSolvedCircuitsForBothKindsAndAnyGain) {
  // Two stages at gain 10 give each a gain of sqrt(10), while the designs of gain 1 have a short
  // in place of the gain divider, so unity() is tested both ways.
  const testing::DesignRequest designs[] = {
      {'L', 2, 10, 1000}, {'L', 1, 1, 1000}, {'H', 3, 100, 50}, {'H', 1, 1, 20000}};
  for (const testing::DesignRequest& design : designs) {
    CircuitFile file = ReadCircuit(testing::DesignedCircuitFile(design), "t.ckt");
    for (const Block& block : file.blocks) {
      SCOPED_TRACE(std::string(1, design.kind) + " " + block.name);
      BlockModel model = BuildBlockModel(block, file.name);
      BlockSolver solver(model, SolveMode::kSections);
      std::vector<StageRoles> stages = RecogniseStages(block, file.name);
      // Asserted, since the loop uses the same index for stages and model.stages.
      ASSERT_EQ(static_cast<int>(stages.size()), design.stages);
      for (std::size_t s = 0; s < stages.size(); ++s) {
        EXPECT_EQ(stages[s].high_pass, design.kind == 'H');
        EXPECT_EQ(stages[s].unity(), design.gain == 1);
        Quadratic h = StageResponse(ValuesOf(stages[s], model.nominal), stages[s].high_pass);
        const StageSpan& span = model.stages[s];
        // Below, at and above the corner, where slope, damping and passband gain each show.
        for (double x : {0.3, 1.0, 3.0}) {
          double hz = x * design.fc;
          ASSERT_TRUE(solver.Solve(Complex(0, 2 * std::numbers::pi * hz), true));
          // The whole block is solved at once; dividing by the stage's own input node leaves that
          // stage's response alone.
          double solved =
              20 * std::log10(std::abs(solver.voltage(span.output) / solver.voltage(span.input)));
          // The file's op-amps have a gain of 1e6, the formula an ideal one.
          EXPECT_NEAR(h.GainDb(hz), solved, 2e-3) << "stage " << s + 1 << " at " << hz << " Hz";
        }
      }
    }
  }
}

// Solving for R1 at fixed capacitors gives a quadratic, so 0, 1 or 2 positive roots exist. Each
// returned pair is put back through StageResponse, which must give the f0 and Q asked for.
TEST(SallenKey, SolvedResistorsMeetF0AndQForEachRoot) {
  struct Case {
    bool high_pass;
    double q, gain, c1, c2;
    std::size_t roots;
  };
  // Low-pass roots are real when 1/Q^2 >= 4 (c1/c2 + 1 - K). In the fourth case that is 0.25
  // against 400, so none. For a high-pass stage with K >= 1 just one root is positive.
  const Case cases[] = {
      {false, 1.307, 3.162, 22e-9, 10e-9, 2},  // the designer's stage 1 of two
      {false, 0.707, 1, 4.7e-9, 10e-9, 2},     // unity gain
      {false, 0.5, 4, 1e-9, 100e-9, 1},        // c1 + c2 (1 - K) < 0: one positive root
      {false, 2.0, 1, 100e-9, 1e-9, 0},        // C1 far above its limit: none
      {true, 0.54, 10, 10e-9, 10e-9, 1},      {true, 0.707, 1, 4.7e-9, 10e-9, 1},
  };
  for (const Case& c : cases) {
    auto pairs = SolveResistors(1000, c.q, c.gain, c.c1, c.c2, c.high_pass);
    EXPECT_EQ(pairs.size(), c.roots) << c.q << " " << c.gain;
    // With no roots this body never runs, and the count above is the whole check.
    for (auto [r1, r2] : pairs) {
      StageValues v;
      v.r1 = r1;
      v.r2 = r2;
      v.c1 = c.c1;
      v.c2 = c.c2;
      v.unity = c.gain == 1;
      // Only the ratio matters: the gain is 1 + r4/r3, so r4 is 2162 for a gain of 3.162 and 0 for
      // unity.
      v.r3 = 1000;
      v.r4 = 1000 * (c.gain - 1);
      Quadratic h = StageResponse(v, c.high_pass);
      EXPECT_NEAR(h.F0(), 1000, 1e-9);
      EXPECT_NEAR(h.Q(), c.q, 1e-12);
    }
  }
}

TEST(SallenKey, AStageWithAPartOfNoRoleIsRefusedByName) {
  std::string text = testing::DesignedCircuitFile({'L', 2, 10, 1000});
  // The first FSV5 is on that block's closing line. In this two-stage design, 600 characters back
  // lies inside FILT, so the next BLK opens FSV5 and the Stage 2 found after it is the right one.
  std::size_t at = text.find("   * Stage 2 \r\n", text.find("BLK\r\n", text.find("FSV5") - 600));
  // Inserted before the Stage 2 comment, the resistor becomes the last part of Stage 1. It loads
  // output node 14 to ground.
  text.insert(at, "   RES 14  0 R=1000 #UD 5%#\r\n");
  CircuitFile file = ReadCircuit(text, "t.ckt");
  try {
    RecogniseStages(*file.find("FSV5"), file.name);
    FAIL() << "no refusal";
  } catch (const CircuitError& error) {
    EXPECT_NE(std::string(error.what()).find("block FSV5, Stage 1: not a Sallen-Key stage"),
              std::string::npos)
        << error.what();
    EXPECT_NE(std::string(error.what()).find("has no role in it"), std::string::npos)
        << error.what();
  }
}

TEST(StandardValues, AreWrittenAsTheDesignerWritesThem) {
  StandardValues e96(SeriesName::E96, false), e24(SeriesName::E24, false),
      e12(SeriesName::E12, true);
  // Both ends of the range are included, hence the extra one after three full decades.
  EXPECT_EQ(e96.Between(1e3, 1e6).size(), 3u * 96u + 1u);
  EXPECT_EQ(e24.Between(1e3, 1e6).front().text, "1000");
  EXPECT_EQ(e24.Between(1e3, 1e6).back().text, "1000000");
  std::vector<std::string> capacitors;
  for (const StandardValue& c : e12.Between(100e-12, 1e-6)) capacitors.push_back(c.text);
  // Capacitor texts are in nF without a leading zero: 100 pF is ".1". Twelve entries make a
  // decade, so indexes 8 and 20 are the same 4.7 step, ten times apart.
  ASSERT_EQ(capacitors.size(), 4u * 12u + 1u);
  EXPECT_EQ(capacitors.front(), ".1");
  EXPECT_EQ(capacitors[8], ".47");
  EXPECT_EQ(capacitors[20], "4.7");
  EXPECT_EQ(capacitors.back(), "1000");
  // The value is what the reader takes from the text.
  EXPECT_EQ(e12.Between(4e-9, 5e-9).front().value, 4.7 * 1e-9);
  // Two members on each side, in ascending order.
  Neighbours around = e96.Around(10718.48, 2);
  ASSERT_EQ(around.count, 4);
  const char* expected[] = {"10500", "10700", "11000", "11300"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(around.member[i]->text, expected[i]);
  // A member itself counts as above.
  EXPECT_EQ(e24.Around(47000).member[1]->text, "47000");
}

TEST(CircuitRewrite, ChangesOnlyTheValueWordsAndAddsOneCommentLine) {
  const std::string text =
      "* header\r\n*\r\n* Circuit with exact resistor values\r\nBLK\r\n   RES 4  12 R=22000 #UD "
      "5%#\r\n"
      "   CAP 13  0 C=22nF #UD 5%#\r\n   RES 5 0 R = 1000\nX : 2POR 4 12 \r\nEND\r\n";
  // Keys are 1-based line numbers of the input, unaffected by the inserted note. Spacing, tags and
  // CRLF ends must survive.
  std::string out = RewriteCircuit(text, {{5, "20000"}, {6, "4.7nF"}, {7, "1200"}}, "* note");
  EXPECT_EQ(out,
            "* header\r\n*\r\n* note\r\n* Circuit with exact resistor values\r\nBLK\r\n   RES 4  "
            "12 R=20000 #UD 5%#\r\n"
            "   CAP 13  0 C=4.7nF #UD 5%#\r\n   RES 5 0 R = 1200\nX : 2POR 4 12 \r\nEND\r\n");
}

}  // namespace
}  // namespace morvane::sim
