// The Sallen-Key stage: the roles of its parts as the designer writes them,
// the one rule that recognises it in a block and in a block's model, and its
// transfer function against the nodal solver.
#include "sim/solve/sallen_key.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "sim/read/circuit_reader.h"
#include "sim/read/errors.h"
#include "sim/solve/block_solver.h"
#include "tests/sim/design_fixture.h"

namespace morvane::sim {
namespace {

using R = SallenKeyRole;
constexpr double kTwoPi = 2 * std::numbers::pi;

std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The roles of a block's parts in the order they are written.
std::vector<std::string> WrittenRoles(const Block& block, const std::vector<StageRoles>& stages) {
  std::vector<std::string> names;
  std::vector<PartRole> roles = PartRoles(stages, block.parts.size());
  for (const PartRole& role : roles)
    names.push_back(role.stage < 0
                        ? "none"
                        : RoleName(role.role) + std::string(".") + std::to_string(role.stage + 1));
  return names;
}

// The designer writes a low-pass stage R1 R2 C1 OPA C2 and a high-pass stage
// C1 C2 R1 OPA R2 (output/block_writer.cc), then R3 and R4, or the short of
// a unity-gain stage; the roles name every part so, by index.
TEST(SallenKey, NamesEachPartAsTheDesignersListingDoes) {
  struct Case {
    testing::DesignRequest design;
    std::vector<std::string> stage_one;
  };
  const Case cases[] = {
      {{'L', 2, 10, 1000}, {"R1.1", "R2.1", "C1.1", "OPA.1", "C2.1", "R3.1", "R4.1"}},
      {{'L', 2, 1, 1000}, {"R1.1", "R2.1", "C1.1", "OPA.1", "C2.1", "SHO.1"}},
      {{'H', 2, 10, 1000}, {"C1.1", "C2.1", "R1.1", "OPA.1", "R2.1", "R3.1", "R4.1"}},
      {{'H', 2, 1, 1000}, {"C1.1", "C2.1", "R1.1", "OPA.1", "R2.1", "SHO.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.design.kind) + " gain " + std::to_string(c.design.gain));
    CircuitFile file = ReadCircuit(testing::DesignedCircuitFile(c.design), "t.ckt");
    for (const Block& block : file.blocks) {
      std::vector<StageRoles> stages = RecogniseStages(block, file.name);
      ASSERT_EQ(stages.size(), 2u);
      std::vector<std::string> want = c.stage_one;
      for (const std::string& name : c.stage_one)
        want.push_back(name.substr(0, name.size() - 1) + "2");
      EXPECT_EQ(WrittenRoles(block, stages), want) << block.name;
      for (const StageRoles& stage : stages) {
        EXPECT_EQ(stage.high_pass, c.design.kind == 'H');
        EXPECT_EQ(stage.unity(), c.design.gain == 1);
      }
      // Stage 1 by its nodes: 4 the block input, 12 the junction, 13 the
      // non-inverting input, 14 the output, 15 the inverting input.
      const std::vector<std::string>& r1 = block.parts[stages[0].r1].nodes;
      const std::vector<std::string>& c1 = block.parts[stages[0].c1].nodes;
      if (c.design.kind == 'L') {
        EXPECT_EQ(r1, (std::vector<std::string>{"4", "12"}));
        EXPECT_EQ(c1, (std::vector<std::string>{"13", "0"}));
      } else {
        EXPECT_EQ(r1, (std::vector<std::string>{"13", "0"}));
        EXPECT_EQ(c1, (std::vector<std::string>{"4", "12"}));
      }
    }
  }
}

// A file as morvane wrote it, with its parts under their own names.
TEST(SallenKey, NamesThePartsOfAFileMorvaneWrote) {
  CircuitFile file =
      ReadCircuit(Text(MORVANE_SOURCE_DIR "/tests/e2e/fixtures/lowpass_two_stage_gain_10.ckt"),
                  "lowpass_two_stage_gain_10.ckt");
  const Block& block = file.blocks.front();
  std::vector<StageRoles> stages = RecogniseStages(block, file.name);
  EXPECT_EQ(WrittenRoles(block, stages),
            (std::vector<std::string>{"R1.1", "R2.1", "C1.1", "OPA.1", "C2.1", "R3.1", "R4.1",
                                      "R1.2", "R2.2", "C1.2", "OPA.2", "C2.2", "R3.2", "R4.2"}));
  EXPECT_EQ(stages[0].RoleOf(stages[0].r4), R::kR4);
  EXPECT_FALSE(stages[0].RoleOf(stages[1].r1));
}

// The rule refuses a stage that is not of the form, and says what is missing.
TEST(SallenKey, AStageNotOfTheFormIsNotRecognised) {
  struct Case {
    const char* from;  // the start of a line of stage 1 of FSV5
    const char* to;    // the line instead
    const char* why;
  };
  const Case cases[] = {
      {"   CAP 13  0 ", "   RES 13  0 R=10000 #UD 5%#",
       "no capacitor into the non-inverting input"},
      {"   RES 12  13 ", "   CAP 12  13 C=10nF #UD 5%#",
       "no resistor into the non-inverting input"},
      {"   CAP 14  12 ", "   CAP 14  4 C=10nF #UD 5%#",
       "a part of the frequency network is missing"},
      {"   RES 15  14 ", "   RES 15  13 R=10000 #UD 5%#", "R3 without R4 from the output"},
      {"   OPA 15  14  13 ", "   OPA 15  14  12 A=1e6 R1=0 R2=0",
       "nothing from the non-inverting input to ground"},
  };
  for (const Case& c : cases) {
    std::string text = testing::DesignedCircuitFile({'L', 2, 10, 1000});
    std::size_t block = text.find("BLK\r\n", text.find("FSV5") - 600);
    std::size_t at = text.find(c.from, block);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, text.find("\r\n", at) - at, c.to);
    CircuitFile file = ReadCircuit(text, "t.ckt");
    try {
      RecogniseStages(*file.find("FSV5"), file.name);
      ADD_FAILURE() << "no refusal of " << c.to;
    } catch (const CircuitError& error) {
      EXPECT_NE(std::string(error.what()).find("block FSV5, Stage 1: not a Sallen-Key stage"),
                std::string::npos)
          << error.what();
      EXPECT_NE(std::string(error.what()).find(c.why), std::string::npos) << error.what();
    }
  }
}

TEST(SallenKey, AStageWithAPartOfNoRoleIsRefusedByName) {
  std::string text = testing::DesignedCircuitFile({'L', 2, 10, 1000});
  std::size_t at = text.find("   * Stage 2 \r\n", text.find("BLK\r\n", text.find("FSV5") - 600));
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

// In a block's model the same rule finds the same roles, section by
// section; a section with anything more is not a stage.
TEST(SallenKey, TheModelsSectionsAreTheBlocksStages) {
  for (testing::DesignRequest design :
       {testing::DesignRequest{'L', 3, 10, 1000}, testing::DesignRequest{'H', 2, 1, 50}}) {
    CircuitFile file = ReadCircuit(testing::DesignedCircuitFile(design), "t.ckt");
    const Block& block = file.blocks.front();
    std::vector<StageRoles> stages = RecogniseStages(block, file.name);
    BlockModel model = BuildBlockModel(block, file.name);
    ASSERT_EQ(model.sections.size(), stages.size());
    for (std::size_t s = 0; s < stages.size(); ++s) {
      std::optional<StageRoles> section = SectionStage(model, model.sections[s]);
      ASSERT_TRUE(section) << "section " << s;
      for (int part : {stages[s].r1, stages[s].r2, stages[s].r3, stages[s].r4, stages[s].c1,
                       stages[s].c2, stages[s].opamp})
        EXPECT_EQ(section->RoleOf(part), stages[s].RoleOf(part)) << "part " << part;
      EXPECT_EQ(section->out, model.stages[s].output);
      EXPECT_EQ(section->input, model.stages[s].input);
    }
    // A resistor by hand from stage 1's non-inverting input to ground, a
    // source resistance before it, or an op-amp's input resistance: stage 1's
    // section is no longer the stage alone.
    Block extra = block;
    Part resistor;
    resistor.kind = PartKind::kResistor;
    resistor.nodes = {"13", "0"};
    resistor.value = 1e7;
    extra.parts.insert(extra.parts.begin() + 1, resistor);
    Block input_resistance = block;
    for (Part& part : input_resistance.parts)
      if (part.kind == PartKind::kOpAmp) part.input_resistance = 1e12;
    for (const BlockModel& other :
         {BuildBlockModel(extra, file.name), BuildBlockModel(block, file.name, {600, 0}),
          BuildBlockModel(input_resistance, file.name)}) {
      EXPECT_FALSE(SectionStage(other, other.sections.front()));
      if (other.sections.size() > 1 && other.admittances.size() == model.admittances.size() + 1) {
        EXPECT_TRUE(SectionStage(other, other.sections.back()));
      }
    }
  }
}

// f0, Q and K with an ideal op-amp, and H(s) with the op-amp's flat gain,
// against the nodal solver on every stage of the designer's blocks.
TEST(SallenKey, TheStageResponseIsTheSolvedCircuitsForBothKindsAndAnyGain) {
  const testing::DesignRequest designs[] = {
      {'L', 2, 10, 1000}, {'L', 1, 1, 1000}, {'H', 3, 100, 50}, {'H', 1, 1, 20000}};
  for (const testing::DesignRequest& design : designs) {
    CircuitFile file = ReadCircuit(testing::DesignedCircuitFile(design), "t.ckt");
    for (const Block& block : file.blocks) {
      SCOPED_TRACE(std::string(1, design.kind) + " " + block.name);
      BlockModel model = BuildBlockModel(block, file.name);
      std::vector<StageRoles> stages = RecogniseStages(block, file.name);
      ASSERT_EQ(static_cast<int>(stages.size()), design.stages);
      for (std::size_t s = 0; s < stages.size(); ++s) {
        const StageRoles& roles = stages[s];
        const StageSpan& span = model.stages[s];
        Quadratic ideal = StageResponse(ValuesOf(roles, model.nominal), roles.high_pass);
        auto at = [&](int part) { return model.nominal[static_cast<std::size_t>(part)]; };
        auto flat = [&](double a0) {
          FlatGainStage<double> f;
          FlatGainTerms(roles.high_pass, roles.unity(), at(roles.r1), at(roles.r2), at(roles.c1),
                        at(roles.c2), roles.unity() ? 1 : at(roles.r3),
                        roles.unity() ? 1 : at(roles.r4), a0, f);
          return f;
        };
        auto h_at = [&](const FlatGainStage<double>& f, double hz) {
          FlatGainAt<double> h;
          FlatGainResponse(roles.high_pass, f, kTwoPi * hz, h);
          return Complex(h.re, h.im);
        };
        // The file's op-amps (A = 1e6) solved in full.
        std::vector<double> values = model.nominal;
        BlockSolver solver(model, SolveMode::kSections);
        auto solved = [&](double hz) {
          EXPECT_TRUE(solver.Solve(Complex(0, kTwoPi * hz), values, true));
          return solver.voltage(span.output) / solver.voltage(span.input);
        };
        for (double x : {0.01, 0.3, 1.0, 3.0, 100.0}) {
          const double hz = x * design.fc;
          const Complex full = solved(hz);
          EXPECT_LT(std::abs(h_at(flat(at(roles.opamp)), hz) / full - 1.0), 1e-11)
              << "stage " << s + 1 << " at " << hz << " Hz";
          // The ideal op-amp's figures, to the file's finite gain.
          EXPECT_NEAR(ideal.GainDb(hz), 20 * std::log10(std::abs(full)), 2e-3)
              << "stage " << s + 1 << " at " << hz << " Hz";
          EXPECT_NEAR(std::abs(h_at(flat(INFINITY), hz)), std::pow(10, ideal.GainDb(hz) / 20),
                      1e-12 * std::abs(full));
        }
        // An op-amp all but ideal in the solver: at f0 the stage's H is
        // K Q, a quarter turn from its pass band, and K in the pass band.
        for (std::size_t p = 0; p < values.size(); ++p)
          if (block.parts[p].kind == PartKind::kOpAmp) values[p] = 1e15;
        const Complex at_f0 = solved(ideal.F0());
        EXPECT_NEAR(std::abs(at_f0) / (ideal.gain * ideal.Q()), 1, 1e-9) << "stage " << s + 1;
        EXPECT_NEAR(std::arg(at_f0), (roles.high_pass ? 1 : -1) * std::numbers::pi / 2, 1e-9);
        const Complex pass = solved(roles.high_pass ? 1e4 * ideal.F0() : 1e-4 * ideal.F0());
        EXPECT_NEAR(std::abs(pass) / ideal.gain, 1, 1e-7) << "stage " << s + 1;
      }
    }
  }
}

TEST(SallenKey, SolvedResistorsMeetF0AndQForEachRoot) {
  struct Case {
    bool high_pass;
    double q, gain, c1, c2;
    std::size_t roots;
  };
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
    for (auto [r1, r2] : pairs) {
      SallenKeyValues v;
      v.r1 = r1;
      v.r2 = r2;
      v.c1 = c.c1;
      v.c2 = c.c2;
      v.unity = c.gain == 1;
      v.r3 = 1000;
      v.r4 = 1000 * (c.gain - 1);
      Quadratic h = StageResponse(v, c.high_pass);
      EXPECT_NEAR(h.F0(), 1000, 1e-9);
      EXPECT_NEAR(h.Q(), c.q, 1e-12);
    }
  }
}

}  // namespace
}  // namespace morvane::sim
