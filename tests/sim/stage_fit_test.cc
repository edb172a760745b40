#include "sim/solve/stage_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "sim/read/text_util.h"
#include "tests/sim/case_name.h"

namespace morvane::sim {
namespace {

struct FitCase {
  StageType type;
  double f0, q, gain;
};

class SecondOrderFit : public ::testing::TestWithParam<FitCase> {};

// The fit recovers f0, Q and gain of a known second-order function, also
// from a poor first guess and with negative damping (an unstable stage).
TEST_P(SecondOrderFit, RecoversTheCoefficients) {
  const FitCase& c = GetParam();
  const double w0 = 2 * M_PI * c.f0;
  // Frequency is scaled so that the corner lies at |p| = 1. The gain is a plain ratio, not dB: the
  // low-pass reaches it at p = 0, the high-pass as p grows, and the band-pass at p = j, where p *
  // p + 1 vanishes and p / q cancels.
  auto response = [&](Complex s) -> std::optional<Complex> {
    Complex p = s / w0;
    Complex numerator = c.type == StageType::kLowPass    ? Complex(c.gain)
                        : c.type == StageType::kHighPass ? c.gain * p * p
                                                         : c.gain * p / c.q;
    return numerator / (p * p + p / c.q + 1.0);
  };
  for (double guess : {0.3, 1.0, 4.0}) {
    // The guess is in rad/s, while the fitted f0 comes back in Hz.
    SecondOrder fit = FitSecondOrder(response, w0 * guess);
    ASSERT_TRUE(fit.fitted) << fit.note;
    EXPECT_EQ(fit.type, c.type);
    EXPECT_NEAR(fit.f0 / c.f0, 1, 1e-9);
    // A ratio near 1 also checks the sign, so a fit returning 4 for Q = -4 would fail.
    EXPECT_NEAR(fit.q / c.q, 1, 1e-9);
    EXPECT_NEAR(fit.gain / c.gain, 1, 1e-9);
    EXPECT_EQ(fit.stable, c.q > 0);
  }
}

// For Q = -4 the denominator is p^2 - 0.25 p + 1, whose roots have real part +0.125, so that case
// expects stable to be false.
INSTANTIATE_TEST_SUITE_P(Cases, SecondOrderFit,
                         ::testing::Values(FitCase{StageType::kLowPass, 1000, 0.7071, 1},
                                           FitCase{StageType::kLowPass, 10, 2.563, 10},
                                           FitCase{StageType::kHighPass, 50000, 0.5412, 3.16},
                                           FitCase{StageType::kHighPass, 1000, -4.0, 100},
                                           FitCase{StageType::kBandPass, 1000, 5, 2}),
                         [](const ::testing::TestParamInfo<FitCase>& info) {
                           const FitCase& c = info.param;
                           return testing::CaseName(std::string(TypeName(c.type)) + " f0 " +
                                                    ShortText(c.f0) + " Q " + ShortText(c.q) +
                                                    " gain " + ShortText(c.gain));
                         });

// A stage of first order (or of none) fits the second-order form in a whole
// family of ways with a cancelled pole and zero, which once made a follower
// after an RC "band-pass UNSTABLE": it is named for what it is instead,
// from any first guess. Two real poles a decade apart stay a stage of
// second order.
TEST(SecondOrderFit, NamesAStageOfLowerOrder) {
  struct Case {
    std::string name;
    std::function<Complex(Complex)> h;  // of p = s / (2 pi 1000)
    std::string note;                   // "" for a second-order fit
  };
  const Case cases[] = {
      {"RC low-pass", [](Complex p) { return 0.99999 / (1.0 + p); },
       "the stage is of first order: low-pass, a real pole at 1000 Hz, gain 0.99999"},
      {"CR high-pass", [](Complex p) { return 2.0 * p / (1.0 + p); },
       "the stage is of first order: high-pass, a real pole at 1000 Hz, gain 2"},
      {"a pole in the right half-plane", [](Complex p) { return 1.0 / (1.0 - 4.0 * p); },
       "the stage is of first order: low-pass, a real pole at 250 Hz in the right half-plane, "
       "gain 1"},
      {"a flat gain", [](Complex) { return Complex(3.5); },
       "the stage has no natural frequency: a flat gain of 3.5"},
      {"two real poles", [](Complex p) { return 1.0 / ((1.0 + p) * (1.0 + p / 10.0)); }, ""},
  };
  const double w = 2 * M_PI * 1000;
  for (const Case& c : cases)
    for (double guess : {0.1, 1.0, 1.0954, 7.0}) {
      SCOPED_TRACE(c.name + ", guess " + ShortText(guess));
      auto response = [&](Complex s) -> std::optional<Complex> { return c.h(s / w); };
      SecondOrder fit = FitSecondOrder(response, w * guess);
      if (c.note.empty()) {
        ASSERT_TRUE(fit.fitted) << fit.note;
        EXPECT_TRUE(fit.stable);
        EXPECT_NEAR(fit.f0, 1000 * std::sqrt(10.0), 1e-6);
        EXPECT_NEAR(fit.q, std::sqrt(10.0) / 11, 1e-9);
      } else {
        EXPECT_FALSE(fit.fitted);
        EXPECT_EQ(fit.note, c.note);
      }
    }
}

TEST(SecondOrderFit, RefusesAThirdOrderResponse) {
  auto response = [](Complex s) -> std::optional<Complex> {
    Complex p = s / 1000.0;
    return 1.0 / ((p + 1.0) * (p * p + p + 1.0));
  };
  // The guess sits right on the corner of 1000 rad/s, so a poor start cannot be the reason for the
  // refusal.
  SecondOrder fit = FitSecondOrder(response, 1000);
  EXPECT_FALSE(fit.fitted);
  EXPECT_NE(fit.note.find("not of second order"), std::string::npos);
}

}  // namespace
}  // namespace morvane::sim
