// --plan against the Butterworth formula: the order a mask needs, the Fc
// that meets each edge, the proposed Fc and its margins, worked out here
// from |H|^2 = 1 / (1 + (f / Fc)^2n).
#include "sim/choose/filter_plan.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/read/errors.h"
#include "sim/report/plan_report.h"
#include "tests/sim/output_checks.h"

namespace morvane::sim {
namespace {

// The loss of the ideal Butterworth response, written out here.
double Loss(bool low_pass, int n, double fc, double f) {
  const double x = low_pass ? f / fc : fc / f;
  return 10 * std::log10(1 + std::pow(x, 2 * n));
}

struct Expected {
  std::string words;
  double order_needed;  // to 0.01
  int order, stages;
  double fc_low, fc_high;  // to 0.1 Hz, the figures
};

TEST(FilterPlan, FollowsTheButterworthFormula) {
  for (const Expected& e :
       {Expected{"fp=800 ap=0.5 fs=5000 as=40 gain=20", 3.09, 4, 2, 1040.6, 1581.2},
        Expected{"fp=1000 ap=3 fs=2000 as=24", 3.99, 4, 2, 1000.6, 1002.9},
        Expected{"fp=1000 ap=1 fs=3000 as=20", 2.71, 4, 2, 1184.0, 1689.1},
        Expected{"fp=5000 ap=1 fs=1000 as=30", 2.565, 4, 2, 2371.1, 4223.0}}) {
    SCOPED_TRACE(e.words);
    const MaskRequirement mask = ParseMaskWords("--plan", e.words);
    const FilterPlan plan = PlanFilter(mask);
    const double ratio = mask.low_pass() ? mask.fs / mask.fp : mask.fp / mask.fs;
    const double pass = std::pow(10, mask.ap / 10) - 1, stop = std::pow(10, mask.as / 10) - 1;
    EXPECT_NEAR(plan.order_needed, std::log10(stop / pass) / (2 * std::log10(ratio)), 1e-9);
    EXPECT_NEAR(plan.order_needed, e.order_needed, 0.005);
    EXPECT_EQ(plan.least_order, static_cast<int>(std::ceil(plan.order_needed)));
    EXPECT_EQ(plan.order, e.order);
    EXPECT_EQ(plan.odd_would_do(), plan.least_order % 2 == 1);
    EXPECT_TRUE(plan.within_reach);
    const PlannedDesign& d = plan.design;
    EXPECT_EQ(d.stages, e.stages);
    EXPECT_TRUE(d.feasible);
    const double low = std::min(d.fc_pass_hz, d.fc_stop_hz),
                 high = std::max(d.fc_pass_hz, d.fc_stop_hz);
    EXPECT_NEAR(low, e.fc_low, 0.05);
    EXPECT_NEAR(high, e.fc_high, 0.05);
    // Each edge is met exactly at its own Fc.
    EXPECT_NEAR(Loss(mask.low_pass(), d.order, d.fc_pass_hz, mask.fp), mask.ap, 1e-9);
    EXPECT_NEAR(Loss(mask.low_pass(), d.order, d.fc_stop_hz, mask.fs), mask.as, 1e-9);
    // The margins balance at the balance, and the proposed Fc, few digits
    // of it, stays inside the range, its margins near the balanced ones.
    const double balanced_pass =
        mask.ap - Loss(mask.low_pass(), d.order, d.balanced_fc_hz, mask.fp);
    const double balanced_stop =
        Loss(mask.low_pass(), d.order, d.balanced_fc_hz, mask.fs) - mask.as;
    EXPECT_NEAR(balanced_pass, balanced_stop, 1e-9);
    EXPECT_GT(balanced_pass, 0);
    EXPECT_GE(d.fc_hz, low);
    EXPECT_LE(d.fc_hz, high);
    EXPECT_EQ(std::stod(d.fc_text), d.fc_hz);
    EXPECT_LE(d.fc_text.size(), 5u) << d.fc_text;
    EXPECT_NEAR(d.pass_margin_db, mask.ap - Loss(mask.low_pass(), d.order, d.fc_hz, mask.fp),
                1e-12);
    EXPECT_NEAR(d.stop_margin_db, Loss(mask.low_pass(), d.order, d.fc_hz, mask.fs) - mask.as,
                1e-12);
    EXPECT_GE(std::min(d.pass_margin_db, d.stop_margin_db), balanced_pass - 0.02);
  }
}

// Order 9 would do, morvane builds order 10: five stages, one more than it
// builds; the best four do is the balance of two shortfalls.
TEST(FilterPlan, AMaskBeyondFourStagesGetsTheOrderItNeedsAndTheBestFourDo) {
  const FilterPlan plan = PlanFilter(ParseMaskWords("--plan", "fp=1000 ap=1 fs=2000 as=48"));
  EXPECT_NEAR(plan.order_needed, 8.95, 0.005);
  EXPECT_EQ(plan.least_order, 9);
  EXPECT_TRUE(plan.odd_would_do());
  EXPECT_EQ(plan.order, 10);
  EXPECT_FALSE(plan.within_reach);
  const PlannedDesign& d = plan.design;
  EXPECT_EQ(d.order, 8);
  EXPECT_EQ(d.stages, 4);
  EXPECT_FALSE(d.feasible);
  EXPECT_GT(d.fc_pass_hz, d.fc_stop_hz);
  EXPECT_LT(d.pass_margin_db, 0);
  EXPECT_LT(d.stop_margin_db, 0);
  EXPECT_NEAR(d.pass_margin_db, d.stop_margin_db, 0.05);
  EXPECT_EQ(plan.answers, "L\n4\n1\n" + d.fc_text + "\nN\nC\nplan\nQ\n");
}

// A high-pass mask is the low-pass one mirrored about a frequency F:
// edges F^2 / f give the same order and the Fc range F^2 / Fc.
TEST(FilterPlan, AHighPassMaskIsTheLowPassMirrored) {
  const FilterPlan low = PlanFilter(ParseMaskWords("--plan", "fp=1000 ap=1 fs=5000 as=30"));
  const FilterPlan high = PlanFilter(ParseMaskWords("--plan", "fp=5000 ap=1 fs=1000 as=30"));
  const double f2 = 5e6;
  EXPECT_DOUBLE_EQ(high.order_needed, low.order_needed);
  EXPECT_EQ(high.order, low.order);
  EXPECT_NEAR(high.design.fc_pass_hz * low.design.fc_pass_hz / f2, 1, 1e-12);
  EXPECT_NEAR(high.design.fc_stop_hz * low.design.fc_stop_hz / f2, 1, 1e-12);
  EXPECT_NEAR(high.design.balanced_fc_hz * low.design.balanced_fc_hz / f2, 1, 1e-9);
  EXPECT_EQ(high.answers.substr(0, 2), "H\n");
}

// The answers are what morvane's dialogue reads: kind, stages, gain in V/V,
// Fc, nearest standard capacitors, the circuit file and its name, quit.
TEST(FilterPlan, AnswersForMorvaneAndItsCommandLine) {
  const FilterPlan plan =
      PlanFilter(ParseMaskWords("--plan", "fp=800 ap=0.5 fs=5000 as=40 gain=20"));
  EXPECT_EQ(plan.gain_text, "10");
  EXPECT_EQ(plan.design.fc_text, "1560");
  EXPECT_EQ(plan.answers, "L\n2\n10\n1560\nN\nC\nplan\nQ\n");
  EXPECT_EQ(plan.command, "printf 'L\\n2\\n10\\n1560\\nN\\nC\\nplan\\nQ\\n' | morvane");
  const std::string text = PlanTextReport(plan);
  EXPECT_NE(text.find("  order 4, 2 stages\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    printf 'L\\n2\\n10\\n1560\\nN\\nC\\nplan\\nQ\\n' | morvane      (writes "
                      "PLAN.CKT)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("morvane-sim PLAN.CKT --mask \"fp=800 ap=0.5 fs=5000 as=40 gain=20\""),
            std::string::npos);
  EXPECT_EQ(PlanFilter(ParseMaskWords("--plan", "fp=1k ap=1 fs=3k as=20 gain=2x")).gain_text, "2");
  EXPECT_NE(PlanTextReport(PlanFilter(ParseMaskWords("--plan", "fp=1k ap=1 fs=3k as=20")))
                .find("  order 3 would do, but morvane builds second-order stages: order 4, 2 "
                      "stages\n"),
            std::string::npos);
  const std::string json = PlanJsonReport(plan, "1.0");
  EXPECT_EQ(testing::JsonProblem(json), "");
  for (const char* key : {"\"order_needed\":3.08", "\"least_order\":4", "\"order\":4",
                          "\"stages\":2", "\"odd_order_would_do\":false", "\"feasible\":true",
                          "\"fc_hz\":1560", "\"gain\":\"10\"", "\"fc\":\"1560\""})
    EXPECT_NE(json.find(key), std::string::npos) << key;
  try {
    PlanFilter(ParseMaskWords("--plan", "fp=1k ap=1 fs=3k as=20 gain=-6"));
    ADD_FAILURE() << "a gain below 1 V/V taken";
  } catch (const OptionsError& error) {
    EXPECT_STREQ(error.what(),
                 "--plan: gain=-6 dB is 0.501187 V/V, below 1 V/V, the least gain "
                 "morvane designs (see morvane-sim --help)");
  }
}

}  // namespace
}  // namespace morvane::sim
