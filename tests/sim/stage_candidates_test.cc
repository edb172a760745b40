// One stage's choices for --optimize against the rules a designer builds by:
// the fidelity test in closed form, the ranges, the preferred capacitors, the
// bias balance, and what relaxing a rule gives a stage that has no choice.
#include "sim/choose/stage_candidates.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/choose/relaxation.h"
#include "sim/read/circuit_reader.h"
#include "tests/sim/design_fixture.h"

namespace morvane::sim {
namespace {

// Stage `s` of the exact block of a designed file: its roles, values and
// what a tagged stage aims at.
struct ExactStage {
  StageRoles roles;
  SallenKeyValues values;
  StageTarget target;
};

ExactStage ExactStageOf(const testing::DesignRequest& design, std::size_t s) {
  const CircuitFile file = ReadCircuit(testing::DesignedCircuitFile(design), "d.ckt");
  const Block& exact = file.blocks[ExactBlockIndex(file)];
  std::vector<double> values;
  for (const Part& part : exact.parts) values.push_back(part.value);
  ExactStage stage;
  stage.roles = RecogniseStages(exact, "d.ckt").at(s);
  stage.values = ValuesOf(stage.roles, values);
  const Quadratic h = StageResponse(stage.values, stage.roles.high_pass);
  stage.target = {h.F0(), h.Q(), h.gain, stage.roles.high_pass,
                  std::sqrt(stage.values.r1 * stage.values.r2)};
  return stage;
}

FidelityBound BoundOf(double relative, double fc) {
  FidelityBound bound{relative, 20 * std::log10(1 + relative), {}};
  for (int i = 0; i <= 60; ++i) bound.sweep.push_back(fc / 10 * std::pow(100.0, i / 60.0));
  return bound;
}

// Both resistors 1 % up: f0 falls by 1 - 1/1.01, Q and the gain stay, since
// a = R1 R2 C1 C2 and b grow as 1.01^2 and 1.01.
TEST(StageFidelity, ErrorsAreThoseOfTheClosedForm) {
  const ExactStage stage = ExactStageOf({'L', 2, 10, 1000}, 0);
  const FidelityBound bound = BoundOf(0.01, 1000);
  const StageFidelity exact = JudgeStage(stage.values, stage.target, bound);
  EXPECT_NEAR(exact.f0_error, 0, 1e-12);
  EXPECT_NEAR(exact.q_error, 0, 1e-12);
  EXPECT_NEAR(exact.sweep_db, 0, 1e-9);
  EXPECT_TRUE(exact.faithful());
  SallenKeyValues moved = stage.values;
  moved.r1 *= 1.01;
  moved.r2 *= 1.01;
  const StageFidelity shifted = JudgeStage(moved, stage.target, bound);
  EXPECT_NEAR(shifted.f0_error, 1 / 1.01 - 1, 1e-12);
  EXPECT_NEAR(shifted.q_error, 0, 1e-12);
  EXPECT_NEAR(shifted.gain_error, 0, 1e-12);
  EXPECT_TRUE(shifted.within_errors);
  // At 2 % the errors are beyond the bound, whatever the sweep does.
  moved.r1 = stage.values.r1 * 1.02;
  moved.r2 = stage.values.r2 * 1.02;
  EXPECT_FALSE(JudgeStage(moved, stage.target, bound).faithful());
}

StageSearch SearchOf(const StandardValues& resistors, const StandardValues& capacitors,
                     const FidelityBound& bound) {
  StageSearch search;
  search.resistors = &resistors;
  search.capacitors = &capacitors;
  search.bound = bound;
  search.balance = 1.5;
  search.frequencies = {1000};
  search.fidelity_hz = bound.sweep;
  search.resistor_tolerance = search.capacitor_tolerance = 0.05;
  return search;
}

double Balance(const StageChoice& c, bool high_pass) {
  return c.values.r3 * c.values.r4 / (c.values.r3 + c.values.r4) /
         (high_pass ? c.values.r1 : c.values.r1 + c.values.r2);
}

TEST(StageCandidates, KeepTheRangesTheBalanceAndSmallCapacitorsWhereTheyDo) {
  const StandardValues e24(SeriesName::E24, false), e12(SeriesName::E12, true);
  // A unity-gain stage at 10 Hz needs R1 R2 C1 C2 of 2.5e-4 s^2: with
  // resistors up to 100 kΩ, capacitors above 100 nF, taken only there.
  struct Case {
    testing::DesignRequest design;
    bool large_capacitors;  // the stage cannot do with 100 nF and below
  };
  for (const Case& c : {Case{{'L', 2, 10, 1000}, false}, Case{{'H', 2, 10, 1000}, false},
                        Case{{'L', 2, 1, 10}, true}}) {
    SCOPED_TRACE(std::string(1, c.design.kind) + " at " + std::to_string(c.design.fc) + " Hz");
    const ExactStage stage = ExactStageOf(c.design, 0);
    const StageSearch search = SearchOf(e24, e12, BoundOf(0.05, c.design.fc));
    StageMiss miss;
    const std::vector<StageChoice> choices =
        StageCandidates(stage.roles, stage.values, stage.target, search, 48, miss);
    ASSERT_FALSE(choices.empty()) << miss.why;
    EXPECT_LE(choices.size(), 48u);
    bool large = false;
    for (const StageChoice& choice : choices) {
      SCOPED_TRACE(choice.Key());
      EXPECT_TRUE(choice.fidelity.faithful());
      EXPECT_TRUE(JudgeStage(choice.values, stage.target, search.bound).faithful());
      std::vector<double> resistors = {choice.values.r1, choice.values.r2};
      if (!stage.roles.unity())
        resistors.insert(resistors.end(), {choice.values.r3, choice.values.r4});
      for (double r : resistors) {
        EXPECT_GE(r, 1e3);
        EXPECT_LE(r, 100e3);
      }
      for (double cap : {choice.values.c1, choice.values.c2}) {
        EXPECT_GE(cap, 100e-12 * (1 - 1e-9));
        EXPECT_LE(cap, 1e-6 * (1 + 1e-9));
        large = large || cap > 100e-9 * (1 + 1e-9);
      }
      if (stage.roles.unity()) continue;
      const double balance = Balance(choice, stage.roles.high_pass);
      EXPECT_NEAR(choice.balance_ratio, balance, 1e-12);
      EXPECT_LE(balance, 1.5 + 1e-12);
      EXPECT_GE(balance, 1 / 1.5 - 1e-12);
    }
    EXPECT_EQ(large, c.large_capacitors);
  }
}

// A one-stage low-pass of gain 100 would need R4 of about 100 x (R1 + R2),
// at least 200 kΩ, for R3 || R4 to balance R1 + R2: nothing within 100 kΩ.
// Each rule relaxed alone that gives the stage a choice is said, and its
// choice keeps every other rule.
TEST(StageCandidates, AStageWithoutAChoiceSaysWhatRelaxingEachRuleGives) {
  const StandardValues e24(SeriesName::E24, false), e12(SeriesName::E12, true);
  const ExactStage stage = ExactStageOf({'L', 1, 100, 1000}, 0);
  const StageSearch search = SearchOf(e24, e12, BoundOf(0.05, 1000));
  StageMiss miss;
  EXPECT_TRUE(StageCandidates(stage.roles, stage.values, stage.target, search, 48, miss).empty());
  EXPECT_EQ(miss.why, "none balances R3 || R4 within 1.5 x R1 + R2");
  const std::vector<Relaxation> relaxations =
      Relaxations(stage.roles, stage.values, stage.target, search, miss);
  ASSERT_GE(relaxations.size(), 2u);
  EXPECT_EQ(relaxations[0].option.rfind("--r-max ", 0), 0u);
  EXPECT_EQ(relaxations[1].option.rfind("--bias-balance ", 0), 0u);
  for (const Relaxation& relaxation : relaxations) {
    SCOPED_TRACE(relaxation.option);
    const StageChoice& c = relaxation.choice;
    EXPECT_TRUE(JudgeStage(c.values, stage.target, search.bound).faithful() ||
                relaxation.option.rfind("--stage-error", 0) == 0);
    const double largest = std::max({c.values.r1, c.values.r2, c.values.r3, c.values.r4});
    const double balance = Balance(c, false);
    const bool balanced = balance <= 1.5 + 1e-12 && balance >= 1 / 1.5 - 1e-12;
    if (relaxation.option.rfind("--r-max ", 0) == 0) {
      EXPECT_TRUE(balanced);
      EXPECT_GT(largest, 100e3);
      EXPECT_EQ(relaxation.option, "--r-max " + OptionValueText(largest, false));
    } else {
      EXPECT_LE(largest, 100e3);
    }
  }
  EXPECT_EQ(OptionValueText(220e3, false), "220k");
  EXPECT_EQ(OptionValueText(1.5e6, false), "1.5MEG");
  EXPECT_EQ(OptionValueText(680e-12, true), "680p");
  EXPECT_EQ(OptionValueText(2.2e-6, true), "2.2u");
}

}  // namespace
}  // namespace morvane::sim
