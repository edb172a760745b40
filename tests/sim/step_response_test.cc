// The step response against what is known of it: one stage against its
// closed form, the Butterworth cascades' overshoots against their poles,
// the exact stepping against the integration of the nodal equations.
#include "sim/study/step_response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <numbers>

#include "sim/read/circuit_reader.h"
#include "sim/solve/cascade_step.h"
#include "sim/solve/transient.h"
#include "tests/sim/design_fixture.h"

namespace morvane::sim {
namespace {

constexpr double kPi = std::numbers::pi;

std::string Number(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

struct OneStage {
  char kind = 'L';
  double q = 0.707, gain = 1;
};

// A Sallen-Key stage at 1 kHz in the designer's form, R1 = R2 and C1 = C2
// for the high-pass, with an op-amp of 1e15 so that the ideal closed form
// holds to rounding: the gain from R3 and R4, Q from the capacitors
// (low-pass) or resistors (high-pass) for it.
struct StageValues {
  double r1, r2, c1, c2, r3 = 10000, r4;
};

StageValues ValuesFor(const OneStage& s) {
  const double w0 = 2 * kPi * 1000;
  StageValues v{};
  v.r4 = (s.gain - 1) * v.r3;
  if (s.kind == 'L') {
    // a = R^2 C1 C2, b = 2 R C1 + R C2 (1 - K): with C1 = 10 nF, C2 from Q.
    // Q = sqrt(C1 C2) / (2 C1 + C2 (1 - K)) is solved for x = sqrt(C2 / C1).
    v.c1 = 10e-9;
    const double k = s.gain;
    // (1 - K) x^2 - x / Q + 2 = 0, the root that keeps every part positive.
    double x =
        k == 1 ? 2 * s.q : (1 / s.q - std::sqrt(1 / (s.q * s.q) - 8 * (1 - k))) / (2 * (1 - k));
    v.c2 = x * x * v.c1;
    v.r1 = v.r2 = 1 / (w0 * std::sqrt(v.c1 * v.c2));
  } else {
    // a = R1 R2 C^2, b = 2 C R2 + R1 C (1 - K), R1 = y^2 R2 from Q:
    // Q = y / (2 + y^2 (1 - K)).
    v.c1 = v.c2 = 10e-9;
    const double k = s.gain;
    double y =
        k == 1 ? 2 * s.q : (1 / s.q - std::sqrt(1 / (s.q * s.q) - 8 * (1 - k))) / (2 * (1 - k));
    v.r2 = 1 / (w0 * v.c1 * y);
    v.r1 = y * y * v.r2;
  }
  return v;
}

// The stage's parts from node `in`, its own nodes numbered from `base`:
// junction base + 2, non-inverting input + 3, inverting + 4, output + 5.
std::string StageParts(const OneStage& s, int in, int base) {
  const StageValues v = ValuesFor(s);
  const bool low = s.kind == 'L';
  const std::string x = std::to_string(in), a = std::to_string(base + 2),
                    b = std::to_string(base + 3), m = std::to_string(base + 4),
                    d = std::to_string(base + 5);
  std::string text = "* Stage\n";
  text += (low ? "RES " + x + " " + a + " R=" + Number(v.r1)
               : "CAP " + x + " " + a + " C=" + Number(v.c1)) +
          "\n";
  text += (low ? "RES " + a + " " + b + " R=" + Number(v.r2)
               : "CAP " + a + " " + b + " C=" + Number(v.c2)) +
          "\n";
  text += (low ? "CAP " + b + " 0 C=" + Number(v.c1) : "RES " + b + " 0 R=" + Number(v.r1)) + "\n";
  text += "OPA " + m + " " + d + " " + b + " A=1e15\n";
  text += (low ? "CAP " + d + " " + a + " C=" + Number(v.c2)
               : "RES " + d + " " + a + " R=" + Number(v.r2)) +
          "\n";
  text += s.gain == 1 ? "SHO " + m + " " + d + "\n"
                      : "RES " + m + " 0 R=" + Number(v.r3) + "\nRES " + m + " " + d +
                            " R=" + Number(v.r4) + "\n";
  return text;
}

std::string StageFile(const OneStage& s) {
  return "BLK\n" + StageParts(s, 1, 0) + "ST : 2POR 1 5\nEND\n";
}

// The stage's step response in closed form: K (1 - e^(-st) (cos wt + s/w
// sin wt)) for the low-pass, K e^(-st) (cos wt - s/w sin wt) for the
// high-pass, with s = w0 / 2Q and w = w0 sqrt(1 - 1/4Q^2).
double ClosedForm(const OneStage& s, double t) {
  const double w0 = 2 * kPi * 1000, sigma = w0 / (2 * s.q);
  const double wd = w0 * std::sqrt(1 - 1 / (4 * s.q * s.q));
  const double decay = std::exp(-sigma * t);
  if (s.kind == 'L')
    return s.gain * (1 - decay * (std::cos(wd * t) + sigma / wd * std::sin(wd * t)));
  return s.gain * decay * (std::cos(wd * t) - sigma / wd * std::sin(wd * t));
}

// Where f crosses 0 between a and b, by bisection to rounding.
double Bisect(const std::function<double(double)>& f, double a, double b) {
  for (int i = 0; i < 200 && b - a > 1e-15 * b; ++i) {
    const double m = (a + b) / 2;
    (f(a) * f(m) <= 0 ? b : a) = m;
  }
  return (a + b) / 2;
}

// The figures of a curve given as a function, the hard way: a dense scan,
// each crossing bisected, the peak by golden sections.
struct Figures {
  double overshoot_percent, rise_s, settling_s;
};

Figures FiguresOf(const std::function<double(double)>& y, double start, double final_value,
                  double height, double window) {
  const int n = 200000;
  const double dt = window / n, direction = final_value > start ? 1 : -1;
  Figures f{};
  double best = 0;
  for (int i = 1; i <= n; ++i)
    if ((y(i * dt) - y(best)) * direction > 0) best = i * dt;
  double lo = best - dt, hi = best + dt;
  const double golden = (std::sqrt(5.0) - 1) / 2;
  while (hi - lo > 1e-13 * window) {
    const double a = hi - golden * (hi - lo), b = lo + golden * (hi - lo);
    (y(a) * direction > y(b) * direction ? hi : lo) = (y(a) * direction > y(b) * direction ? b : a);
  }
  f.overshoot_percent = ((y((lo + hi) / 2) - final_value) * direction) / height * 100;
  auto first = [&](double level) -> double {
    auto g = [&](double t) { return y(t) - level; };
    for (int i = 1; i <= n; ++i)
      if (g(i * dt) * direction >= 0) return Bisect(g, (i - 1) * dt, i * dt);
    return NAN;
  };
  f.rise_s =
      first(start + 0.9 * (final_value - start)) - first(start + 0.1 * (final_value - start));
  for (int i = n; i > 0; --i) {
    if (std::fabs(y(i * dt) - final_value) <= 0.01 * height) continue;
    f.settling_s = Bisect([&](double t) { return std::fabs(y(t) - final_value) - 0.01 * height; },
                          i * dt, (i + 1) * dt);
    break;
  }
  return f;
}

BlockModel ModelOf(const std::string& text) {
  CircuitFile file = ReadCircuit(text, "step.ckt");
  return BuildBlockModel(file.blocks.front(), file.name);
}

// The exact stepping meets the closed form to rounding at every sample, the
// integration to a few parts in a million; the figures meet the closed
// form's own (the low-pass's overshoot is e^(-pi / sqrt(4 Q^2 - 1))).
TEST(StepResponse, OneStageMeetsItsClosedForm) {
  for (const OneStage& s : {OneStage{'L', 0.6, 1}, OneStage{'L', 0.7071, 1}, OneStage{'L', 1.3, 4},
                            OneStage{'L', 3, 2.5}, OneStage{'H', 0.7071, 1}, OneStage{'H', 1.3, 2},
                            OneStage{'H', 4, 1}}) {
    SCOPED_TRACE(std::string(1, s.kind) + " Q " + Number(s.q) + " K " + Number(s.gain));
    const BlockModel model = ModelOf(StageFile(s));
    const double h = 10e-3 / 1000;
    const std::optional<std::vector<double>> exact = CascadeStepResponse(model, h, 1000);
    ASSERT_TRUE(exact);
    const std::optional<std::vector<double>> integrated = TransientStepResponse(model, h, 1000, 4);
    ASSERT_TRUE(integrated);
    double worst_exact = 0, worst_integrated = 0;
    for (int i = 0; i <= 1000; ++i) {
      const double want = ClosedForm(s, i * h);
      worst_exact = std::max(worst_exact, std::fabs((*exact)[i] - want));
      worst_integrated = std::max(worst_integrated, std::fabs((*integrated)[i] - want));
    }
    EXPECT_LT(worst_exact, 1e-11 * s.gain);
    EXPECT_LT(worst_integrated, 1e-4 * s.gain);

    const StepResponse r = StudyStepResponse(model, 1000, 20 * std::log10(s.gain));
    ASSERT_TRUE(r.computed) << r.note;
    EXPECT_TRUE(r.closed_form);
    EXPECT_TRUE(r.settled);
    EXPECT_LE(r.settling_1pct_s, r.window_s / 2);
    const double start = s.kind == 'L' ? 0 : s.gain, final_value = s.kind == 'L' ? s.gain : 0;
    EXPECT_NEAR(r.start, start, 1e-9 * s.gain);
    EXPECT_NEAR(r.final_value, final_value, 1e-9 * s.gain);
    const Figures want = FiguresOf([&](double t) { return ClosedForm(s, t); }, start, final_value,
                                   s.gain, r.window_s);
    if (s.kind == 'L') {
      EXPECT_NEAR(want.overshoot_percent, 100 * std::exp(-kPi / std::sqrt(4 * s.q * s.q - 1)),
                  1e-9);
    }
    EXPECT_NEAR(r.overshoot_percent, want.overshoot_percent, 1e-5);
    EXPECT_NEAR(r.rise_s / want.rise_s, 1, 1e-5);
    EXPECT_NEAR(r.settling_1pct_s / want.settling_s, 1, 1e-5);
    ASSERT_EQ(r.time_s.size(), static_cast<std::size_t>(kStepCurveIntervals) + 1);
    for (std::size_t i = 0; i < r.time_s.size(); ++i)
      EXPECT_NEAR(r.output[i], ClosedForm(s, r.time_s[i]), 1e-11 * s.gain) << r.time_s[i];
  }
}

// The ideal Butterworth cascades of two and four unity-gain stages: their
// overshoots against the sum over their poles, e^(j pi (2k + n + 1) / 2n)
// (about 10.8 % and 16.3 %), and the designer's exact blocks beside them.
TEST(StepResponse, ButterworthCascadesOvershootAsTheirPolesSay) {
  for (int stages : {1, 2, 4}) {
    SCOPED_TRACE(std::to_string(stages) + " stages");
    const int n = 2 * stages;
    std::vector<std::complex<double>> poles;
    for (int k = 0; k < n; ++k) poles.push_back(std::polar(1.0, kPi * (2 * k + n + 1) / (2 * n)));
    const double w0 = 2 * kPi * 1000;
    // 1 - sum over poles of e^(p w0 t) / (p prod (p - q)), the step of 1 / prod (s - p).
    auto poles_step = [&](double t) {
      std::complex<double> sum = 1;
      for (const auto& p : poles) {
        std::complex<double> d = p;
        for (const auto& q : poles)
          if (q != p) d *= p - q;
        sum += std::exp(p * (w0 * t)) / d;
      }
      return sum.real();
    };
    std::string text = "BLK\n";
    for (int k = 0; k < stages; ++k) {
      const double q = 1 / (2 * std::cos(kPi * (2 * k + 1) / (2 * n)));
      text += StageParts({'L', q, 1}, k == 0 ? 1 : 10 * (k - 1) + 5, 10 * k);
    }
    text += "BW : 2POR 1 " + std::to_string(10 * (stages - 1) + 5) + "\nEND\n";
    const StepResponse r = StudyStepResponse(ModelOf(text), 1000, 0);
    ASSERT_TRUE(r.computed) << r.note;
    EXPECT_TRUE(r.closed_form);
    const Figures want = FiguresOf(poles_step, 0, 1, 1, r.window_s);
    EXPECT_NEAR(r.overshoot_percent, want.overshoot_percent, 1e-5);
    EXPECT_NEAR(r.rise_s / want.rise_s, 1, 1e-5);
    EXPECT_NEAR(r.settling_1pct_s / want.settling_s, 1, 1e-5);
    const double known = stages == 1 ? 4.32 : stages == 2 ? 10.83 : 16.34;
    EXPECT_NEAR(r.overshoot_percent, known, 0.005);
    std::printf("Butterworth order %d: overshoot %.4f %%, rise %.5g s, settling %.5g s\n", n,
                r.overshoot_percent, r.rise_s, r.settling_1pct_s);

    CircuitFile designed =
        ReadCircuit(testing::DesignedCircuitFile({'L', stages, 10, 1000}), "d.ckt");
    const BlockModel filt = BuildBlockModel(designed.blocks.front(), designed.name);
    EXPECT_NEAR(StudyStepResponse(filt, 1000, 20).overshoot_percent, known, 0.1);
  }
}

// Every designed block, both kinds and one to four stages: the exact
// stepping and the integration of the nodal equations agree to a few parts
// in a hundred thousand of the height at every sample, and a block the
// closed form does not take (an op-amp with a gain-bandwidth) is integrated.
// (The gain is 10: 5e-4 is 5e-5 of the height.)
TEST(StepResponse, ExactSteppingAndIntegrationAgree) {
  for (char kind : {'L', 'H'})
    for (int stages = 1; stages <= 4; ++stages) {
      CircuitFile file =
          ReadCircuit(testing::DesignedCircuitFile({kind, stages, 10, 1000}), "d.ckt");
      for (const Block& block : file.blocks) {
        SCOPED_TRACE(std::string(1, kind) + std::to_string(stages) + " " + block.name);
        const BlockModel model = BuildBlockModel(block, file.name);
        const double h = 8e-3 / 1000;
        const auto exact = CascadeStepResponse(model, h, 1000);
        const auto integrated = TransientStepResponse(model, h, 1000, 4);
        ASSERT_TRUE(exact && integrated);
        for (int i = 0; i <= 1000; ++i) ASSERT_NEAR((*exact)[i], (*integrated)[i], 5e-4) << i;
      }
      ApplyOpAmpDefaults(file, 1e6, 0);
      const BlockModel slow = BuildBlockModel(file.blocks.front(), file.name);
      EXPECT_FALSE(CascadeStepResponse(slow, 1e-5, 10));
      bool closed_form = true;
      EXPECT_EQ(StepSamples(slow, 1e-5, 10, closed_form).size(), 11u);
      EXPECT_FALSE(closed_form);
    }
}

// A high-pass whose op-amps end its pass band passes no step: the output
// starts and ends at 0, and the report gives no overshoot or rise for it.
TEST(StepResponse, ABandPassHasNoStepToFollow) {
  CircuitFile file = ReadCircuit(testing::DesignedCircuitFile({'H', 2, 10, 1000}), "d.ckt");
  ApplyOpAmpDefaults(file, 3e4, 0);
  const BlockModel model = BuildBlockModel(file.blocks.front(), file.name);
  const StepResponse r = StudyStepResponse(model, 1000, 20);
  ASSERT_TRUE(r.computed) << r.note;
  EXPECT_FALSE(r.closed_form);
  EXPECT_NEAR(r.start, 0, 1e-9);
  EXPECT_NEAR(r.final_value, 0, 1e-9);
  EXPECT_TRUE(std::isnan(r.overshoot_percent));
  EXPECT_TRUE(std::isnan(r.rise_s));
  EXPECT_TRUE(r.settled);
}

}  // namespace
}  // namespace morvane::sim
