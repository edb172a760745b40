#include <gtest/gtest.h>

#include <cmath>

#include "design/butterworth_table.h"
#include "design/design_constants.h"
#include "design/filter_spec.h"
#include "design/stage_formulas.h"
#include "format/series.h"
#include "values/extended.h"
#include "values/nearest_standard.h"

namespace morvane {
namespace {

// What the stored values of a stage must satisfy, derived from the stage
// circuits themselves (nodal analysis of the two-capacitor op-amp stages),
// not from the design formulas:
//   low-pass  H = K / (s²·R1R2c1c2 + s·(c1(R1 + R2) + R1c2(1 − K)) + 1)
//   high-pass H = K·s²R1R2c² / (s²·R1R2c² + s·c(2R2 + R1(1 − K)) + 1)
// so the s² coefficient is 1/w² and the s coefficient a/w; and the amplifier
// gain 1 + R4/R3 is K with R3 ∥ R4 equal to the resistance its inputs see.
struct StageCheck {
  Extended r1r2cc;   // R1·R2·c1·c2 (low-pass) or R1·R2·c·c (high-pass)
  Extended damping;  // the s coefficient times w
  Extended scale;    // the size of the terms of the s coefficient, times w
  Extended dc_path;  // R1 + R2 (low-pass) or R1 (high-pass)
};

void ExpectAmplifier(const char* what, float k, float r3, float r4, Extended dc_path) {
  if (k == 1.0f) {
    EXPECT_EQ(r3, kOpenResistance) << what;
    EXPECT_EQ(r4, 0.0f) << what;
    return;
  }
  EXPECT_NEAR(1 + Extended{r4} / r3, k, 1e-6 * k) << what;
  const Extended parallel = Extended{r3} * r4 / (Extended{r3} + r4);
  EXPECT_NEAR(parallel / dc_path, 1, 1e-6) << what;
}

void ExpectStage(const char* what, const StageCheck& c, float a, float w) {
  EXPECT_NEAR(c.r1r2cc * w * w, 1, 2e-6) << what;
  EXPECT_NEAR(c.damping, a, 2e-6 * c.scale) << what;
}

TEST(CircuitRelations, HoldOverAGridOfDesigns) {
  const ButterworthTable table = MakeButterworthTable();
  const format::Series e12 = format::MakeE12();
  const float gains[] = {1, 1.5f, 2, 4, 10, 100, 1000};
  const float cut_offs[] = {1, 10, 1000, 3000, 50000, 1e6f};
  int stages_checked = 0;
  for (int n = 1; n <= 4; ++n) {
    for (float g : gains) {
      for (float fc : cut_offs) {
        const FilterSpec filter = MakeFilterSpec(FilterKind::kLowPass, n, g, fc, SinglePi());
        const float k = filter.stage_gain;
        const float w = filter.w;
        const float c_nf = NearestStandard(SuggestedCapacitance(fc), Rounding::kNearest, e12);
        for (int stage = 1; stage <= n; ++stage) {
          const float a = table(n, stage);
          const std::string what = "N=" + std::to_string(n) + " G=" + std::to_string(g) +
                                   " Fc=" + std::to_string(fc) + " stage " + std::to_string(stage);
          const float limit = LowPassC1Limit(a, k, c_nf);
          const float c1_nf = NearestStandard(limit, Rounding::kNextLower, e12);
          const LowPassStage lp = DesignLowPassStage(a, k, w, c1_nf, c_nf);
          const Extended lp_terms[] = {Extended{lp.c1} * (Extended{lp.r1} + lp.r2),
                                       Extended{lp.r1} * lp.c2 * (1 - Extended{k})};
          ExpectStage(
              ("low-pass " + what).c_str(),
              {Extended{lp.r1} * lp.r2 * lp.c1 * lp.c2, (lp_terms[0] + lp_terms[1]) * w,
               (std::fabs(lp_terms[0]) + std::fabs(lp_terms[1])) * w, Extended{lp.r1} + lp.r2},
              a, w);
          ExpectAmplifier(("low-pass " + what).c_str(), k, lp.r3, lp.r4, Extended{lp.r1} + lp.r2);

          const HighPassStage hp = DesignHighPassStage(a, k, w, c_nf);
          const Extended hp_terms[] = {Extended{hp.c} * 2 * hp.r2,
                                       Extended{hp.c} * hp.r1 * (1 - Extended{k})};
          ExpectStage(("high-pass " + what).c_str(),
                      {Extended{hp.r1} * hp.r2 * hp.c * hp.c, (hp_terms[0] + hp_terms[1]) * w,
                       (std::fabs(hp_terms[0]) + std::fabs(hp_terms[1])) * w, Extended{hp.r1}},
                      a, w);
          ExpectAmplifier(("high-pass " + what).c_str(), k, hp.r3, hp.r4, Extended{hp.r1});
          ++stages_checked;
        }
      }
    }
  }
  EXPECT_EQ(stages_checked, 10 * 7 * 6);
}

}  // namespace
}  // namespace morvane
