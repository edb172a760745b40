// The op-amp as it is (a single pole, input capacitance) and what surrounds
// a block (source and load resistance), against closed forms of one stage.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>

#include "sim/read/circuit_reader.h"
#include "sim/solve/block_model.h"
#include "sim/solve/block_solver.h"
#include "sim/study/analysis.h"
#include "sim/study/gbw_need.h"
#include "sim/study/stop_band_floor.h"
#include "sim/trials/trial_solver.h"

namespace morvane::sim {
namespace {

using Exact = std::complex<long double>;
constexpr double kTwoPi = 2 * std::numbers::pi;

// A Sallen-Key low-pass of gain K = 1 + Rf / Rg: input 1, R1 to node 2, R2
// to the + input 3, C1 from 2 to the output 5, C2 from 3 to ground, Rg and
// Rf at the - input 4.
constexpr double kR1 = 10000, kR2 = 12000, kC1 = 10e-9, kC2 = 6.8e-9, kRg = 10000, kRf = 5000;

std::string Number(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

std::string OneStage(double a0, double rf, const std::string& extra) {
  return "BLK\n"
         "RES 1 2 R=" +
         Number(kR1) +
         "\n"
         "RES 2 3 R=" +
         Number(kR2) +
         "\n"
         "CAP 2 5 C=" +
         Number(kC1) +
         "\n"
         "CAP 3 0 C=" +
         Number(kC2) +
         "\n"
         "OPA 4 5 3 A=" +
         Number(a0) + " " + extra +
         "\n"
         "RES 4 0 R=" +
         Number(kRg) +
         "\n"
         "RES 4 5 R=" +
         Number(rf) +
         "\n"
         "LP : 2POR 1 5\nEND\n";
}

struct Stage {
  long double a0, gbw, cin, source, rf;
};

// Node a (R1, R2, C1) and node b (R2, C2 and the + input's CIN); the op-amp
// closes its loop through Rf over Rg in parallel with the - input's CIN:
//   Vout = Kc Vb, Kc = A / (1 + A beta), A = A0 / (1 + s A0 / (2 pi GBW)),
//   beta = (1/Rf) / (1/Rf + 1/Rg + s CIN);
// the source resistance adds to R1.
Exact ClosedForm(const Stage& c, double hz) {
  Exact s(0, kTwoPi * hz);
  Exact a = c.gbw > 0 ? c.a0 / (1.0L + s * c.a0 / (2 * std::numbers::pi_v<long double> * c.gbw))
                      : Exact(c.a0);
  Exact beta = (1 / c.rf) / (1 / c.rf + 1 / (long double)kRg + s * c.cin);
  Exact kc = a / (1.0L + a * beta);
  long double r1 = kR1 + c.source, r2 = kR2;
  Exact c2 = kC2 + c.cin;
  Exact denominator = r1 * ((1.0L + s * c2 * r2) * (1 / r1 + 1 / r2 + s * (long double)kC1) -
                            1 / r2 - s * (long double)kC1 * kc);
  return kc / denominator;
}

BlockModel Model(const Stage& c, const CircuitFile& file) {
  return BuildBlockModel(file.blocks[0], file.name, Surroundings{static_cast<double>(c.source), 0});
}

std::string Extras(const Stage& c) {
  std::string extra;
  if (c.gbw > 0) extra += "GBW=" + Number(static_cast<double>(c.gbw)) + " ";
  if (c.cin > 0) extra += "CIN=" + Number(static_cast<double>(c.cin) * 1e12) + "pF";
  return extra;
}

// The gain and phase of one stage follow the closed form to a part in 1e9
// from well below f0 to where the op-amp's pole rules, in both solving modes.
TEST(OpAmpModel, OneStageMatchesItsClosedForm) {
  const Stage cases[] = {
      {1e6, 0, 0, 0, kRf},           // the file's own model
      {1e6, 1e6, 0, 0, kRf},         // a single pole of 1 MHz
      {2e5, 1e5, 0, 0, kRf},         // a slow op-amp, its pole near the stage
      {1e6, 1e6, 20e-12, 0, kRf},    // with input capacitance
      {1e6, 3e5, 20e-12, 600, kRf},  // and a source resistance
  };
  for (const Stage& c : cases) {
    CircuitFile file = ReadCircuit(
        OneStage(static_cast<double>(c.a0), static_cast<double>(c.rf), Extras(c)), "one.ckt");
    BlockModel model = Model(c, file);
    EXPECT_EQ(model.flat_opamps, c.gbw == 0 && c.cin == 0);
    for (SolveMode mode : {SolveMode::kSections, SolveMode::kWhole}) {
      BlockSolver solver(model, mode);
      for (double hz : {10.0, 300.0, 1500.0, 2000.0, 5000.0, 50e3, 1e6}) {
        ASSERT_TRUE(solver.Solve(Complex(0, kTwoPi * hz), true));
        Exact expected = ClosedForm(c, hz);
        Exact got(solver.gain().real(), solver.gain().imag());
        EXPECT_LT(std::abs(got / expected - 1.0L), 1e-9L)
            << "GBW " << static_cast<double>(c.gbw) << " CIN " << static_cast<double>(c.cin)
            << " Rs " << static_cast<double>(c.source) << " at " << hz << " Hz";
      }
    }
  }
}

// The op-amp's pole is a natural frequency of its stage: the stability test
// counts it, and leaves a stable stage stable and an unstable one unstable.
TEST(OpAmpModel, StabilityCountsTheOpAmpPole) {
  struct Case {
    Stage stage;
    bool stable;
  };
  // K = 1.5 is stable; K = 3.5 (Rf = 25k) puts the stage's poles right of the axis.
  const Case cases[] = {{{1e6, 0, 0, 0, kRf}, true},
                        {{1e6, 1e6, 0, 0, kRf}, true},
                        {{1e6, 1e6, 20e-12, 0, kRf}, true},
                        {{1e6, 1e6, 0, 0, 25000}, false},
                        {{1e6, 0, 0, 0, 25000}, false}};
  for (const Case& c : cases) {
    CircuitFile file = ReadCircuit(
        OneStage(static_cast<double>(c.stage.a0), static_cast<double>(c.stage.rf), Extras(c.stage)),
        "one.ckt");
    BlockModel model = Model(c.stage, file);
    BlockSolver solver(model, SolveMode::kSections);
    const double w = kTwoPi * 1500;
    EXPECT_EQ(solver.Stable(model.nominal, w), c.stable)
        << Extras(c.stage) << " Rf " << static_cast<double>(c.stage.rf);
    ASSERT_TRUE(solver.Solve(Complex(0, w), false));
    EXPECT_EQ(solver.StableAfterSolve(model.nominal, w, w), c.stable) << Extras(c.stage);
  }
}

// A load matters only behind an output resistance; at DC the stage is the
// op-amp, its divider and the load: Vout = A0 d / (1 + A0 d beta),
// d = Rp / (Rp + R2), Rp = RL || (Rf + Rg), beta = Rg / (Rg + Rf).
TEST(OpAmpModel, LoadActsThroughTheOutputResistance) {
  const double a0 = 100, r2 = 200, load = 1000;
  CircuitFile file = ReadCircuit(OneStage(a0, kRf, "R2=" + Number(r2)), "load.ckt");
  BlockModel loaded = BuildBlockModel(file.blocks[0], file.name, Surroundings{0, load});
  BlockSolver solver(loaded, SolveMode::kSections);
  ASSERT_TRUE(solver.Solve(Complex(0, 0), true));
  const double rp = 1 / (1 / load + 1 / (kRf + kRg)), d = rp / (rp + r2), beta = kRg / (kRg + kRf);
  EXPECT_NEAR(solver.gain().real(), a0 * d / (1 + a0 * d * beta), 1e-12);

  CircuitFile ideal_output = ReadCircuit(OneStage(a0, kRf, ""), "load.ckt");
  BlockModel unloaded = BuildBlockModel(ideal_output.blocks[0], "load.ckt");
  BlockModel ideal_loaded =
      BuildBlockModel(ideal_output.blocks[0], "load.ckt", Surroundings{0, load});
  BlockSolver a(unloaded, SolveMode::kSections), b(ideal_loaded, SolveMode::kSections);
  ASSERT_TRUE(a.Solve(Complex(0, kTwoPi * 1000), true));
  ASSERT_TRUE(b.Solve(Complex(0, kTwoPi * 1000), true));
  EXPECT_EQ(a.gain(), b.gain());
}

// The trials' closed form knows only the stage with flat gains: a pole, an
// input capacitance, an input resistance or a source resistance before the
// stage sends the trials to the full solver; a load on its output does not.
TEST(OpAmpModel, TrialsLeaveTheFastPathForAnythingButTheStage) {
  struct Case {
    std::string extra;
    Surroundings around;
    bool fast;
  };
  for (const Case& c :
       {Case{"", {}, true}, Case{"", {0, 2000}, true}, Case{"", {600, 0}, false},
        Case{"R1=1e12", {}, false}, Case{"GBW=1e6", {}, false}, Case{"CIN=5pF", {}, false}}) {
    CircuitFile file = ReadCircuit(OneStage(1e6, kRf, c.extra), "trial.ckt");
    EXPECT_EQ(TrialSolver(BuildBlockModel(file.blocks[0], file.name, c.around)).usable(), c.fast)
        << c.extra << " " << c.around.source_ohms;
  }
}

// The roots of c3 s^3 + c2 s^2 + c1 s + c0 by Durand-Kerner iteration.
std::vector<Exact> CubicRoots(long double c3, long double c2, long double c1, long double c0) {
  const long double a = c2 / c3, b = c1 / c3, c = c0 / c3;
  auto p = [&](Exact s) { return ((s + a) * s + b) * s + c; };
  const long double size = std::cbrt(std::fabs(c)) + std::fabs(a) + 1;
  std::vector<Exact> z = {Exact(0.4L, 0.9L) * size, Exact(-0.6L, 0.3L) * size,
                          Exact(0.2L, -0.7L) * size};
  for (int step = 0; step < 500; ++step)
    for (std::size_t i = 0; i < 3; ++i) {
      Exact d = 1;
      for (std::size_t j = 0; j < 3; ++j)
        if (j != i) d *= z[i] - z[j];
      z[i] -= p(z[i]) / d;
    }
  return z;
}

// With a single-pole op-amp the stage is of third order: its denominator,
// times 1 + A0 beta + s A0 tau, is the cubic
//   (g1 + s (C1 + C2 r2 (g1 + g2)) + s^2 C1 C2 r2) (1 + A0 beta + s A0 tau) - s C1 A0.
// Its complex pair is what the report gives with the op-amp, and the stage
// table gives the flat-gain op-amp's figures beside it.
TEST(OpAmpModel, DominantPairIsTheThirdOrderStagesComplexRoots) {
  for (double gbw : {1e5, 3e5, 1e6, 1e7}) {
    SCOPED_TRACE(gbw);
    CircuitFile file = ReadCircuit(OneStage(1e6, kRf, "GBW=" + Number(gbw)), "pair.ckt");
    AnalysisOptions options;
    options.monte_carlo.trials = 0;
    const Analysis analysis = Analyze(file, options, nullptr);
    const StageResult& stage = analysis.blocks[0].stages[0];
    ASSERT_TRUE(stage.flat_opamp_figures);
    ASSERT_TRUE(stage.with_opamp);
    const long double a0 = 1e6, beta = (long double)kRg / (kRg + kRf);
    const long double tau = 1 / (2 * std::numbers::pi_v<long double> * gbw);
    const long double g1 = 1 / (long double)kR1, g2 = 1 / (long double)kR2;
    const long double q0 = g1, q1 = kC1 + kC2 * (long double)kR2 * (g1 + g2),
                      q2 = (long double)kC1 * kC2 * kR2;
    const long double b0 = 1 + a0 * beta, b1 = a0 * tau;
    Exact pole = 0;
    for (Exact root : CubicRoots(q2 * b1, q1 * b1 + q2 * b0, q0 * b1 + q1 * b0 - kC1 * a0, q0 * b0))
      if (root.imag() > 0 && (pole == Exact(0) || std::abs(root) < std::abs(pole))) pole = root;
    ASSERT_NE(pole, Exact(0));
    const long double f0 = std::abs(pole) / (2 * std::numbers::pi_v<long double>);
    const long double q = std::abs(pole) / (-2 * pole.real());
    EXPECT_NEAR(stage.with_opamp->f0 / f0, 1, 1e-9);
    EXPECT_NEAR(stage.with_opamp->q / q, 1, 1e-9);
    // The flat-gain figures: g1 g2 / (C1 C2 (1 + 1/(A0 beta))...) to the fit's accuracy.
    const double flat_f0 = 1 / (kTwoPi * std::sqrt(kR1 * kR2 * kC1 * kC2));
    EXPECT_NEAR(stage.fit.f0 / flat_f0, 1, 1e-5);
    // A finite GBW raises Q, more the slower the op-amp.
    EXPECT_GT(stage.with_opamp->q, stage.fit.q);
  }
}

// The unity-gain low-pass with an output resistance behind a single-pole
// op-amp: with E = A(s) (Vb - Vo) the source behind R2, Vb = Va g2 / (g2 +
// s C1) and Vo = Va (s C2 + A beta_b / R2) / (1 / R2 + s C2 + A / R2), so
// H = Vo / 1 from node a's balance. Its stop band comes back up: the floor
// found is the closed form's lowest point.
TEST(OpAmpModel, OutputResistanceAndPoleMatchTheClosedFormAndItsFloor) {
  const double r1 = 18143.29, r2 = 29704.78, c1 = 4.7e-9, c2 = 10e-9, rout = 100, gbw = 1e6;
  const std::string text = "BLK\nRES 4 12 R=" + Number(r1) + "\nRES 12 13 R=" + Number(r2) +
                           "\nCAP 13 0 C=" + Number(c1) + "\nOPA 15 14 13 A=1e6 R2=" +
                           Number(rout) + " GBW=" + Number(gbw) + "\nCAP 14 12 C=" + Number(c2) +
                           "\nSHO 15 14\nLP : 2POR 4 14\nEND\n";
  CircuitFile file = ReadCircuit(text, "rout.ckt");
  const BlockModel model = BuildBlockModel(file.blocks[0], file.name);
  auto closed_form = [&](long double hz) {
    const Exact s(0, 2 * std::numbers::pi_v<long double> * hz);
    const long double a0 = 1e6, g1 = 1 / (long double)r1, g2 = 1 / (long double)r2;
    const Exact a = a0 / (1.0L + s * a0 / (2 * std::numbers::pi_v<long double> * gbw));
    const Exact beta_b = g2 / (g2 + s * (long double)c1);
    const Exact gamma = (s * (long double)c2 + a * beta_b / (long double)rout) /
                        (1 / (long double)rout + s * (long double)c2 + a / (long double)rout);
    const Exact va = g1 / (g1 + g2 + s * (long double)c2 - beta_b * g2 - gamma * s * (long double)c2);
    return gamma * va;
  };
  BlockSolver solver(model, SolveMode::kSections);
  for (double hz : {10.0, 1000.0, 63e3, 1e6, 1e8}) {
    ASSERT_TRUE(solver.Solve(Complex(0, kTwoPi * hz), true));
    const Exact expected = closed_form(hz);
    EXPECT_LT(std::abs(Exact(solver.gain().real(), solver.gain().imag()) / expected - 1.0L), 1e-9L)
        << hz << " Hz";
  }
  // The closed form's lowest point, by a scan of 20000 points a decade.
  long double lowest = INFINITY, lowest_hz = 0;
  for (int i = 0; i <= 40000; ++i) {
    const long double hz = 1e4L * std::pow(10.0L, i / 20000.0L);
    const long double size = std::abs(closed_form(hz));
    if (size < lowest) lowest = size, lowest_hz = hz;
  }
  BlockProbe probe(file.blocks[0], model, SolveMode::kSections, file.name);
  const StopBandFloor floor = FindStopBandFloor(probe, 1000, 1e8);
  ASSERT_TRUE(floor.found);
  EXPECT_NEAR(floor.floor_hz / static_cast<double>(lowest_hz), 1, 2e-4);
  EXPECT_NEAR(floor.floor_db, 20 * std::log10(static_cast<double>(lowest)), 1e-7);
  EXPECT_NEAR(floor.rise_db, 20 * std::log10(static_cast<double>(std::abs(closed_form(1e8)))), 1e-9);
  // Without the output resistance the stop band falls all the way.
  CircuitFile plain = ReadCircuit(text.substr(0, text.find(" R2=")) + " GBW=" + Number(gbw) +
                                      text.substr(text.find("\nCAP 14")),
                                  "plain.ckt");
  const BlockModel plain_model = BuildBlockModel(plain.blocks[0], plain.name);
  BlockProbe plain_probe(plain.blocks[0], plain_model, SolveMode::kSections, plain.name);
  EXPECT_FALSE(FindStopBandFloor(plain_probe, 1000, 1e8).found);
}

// The GBW one stage needs, by a bisection done here on the closed form:
// the smallest GBW whose largest error over the sweep stays within 0.1 dB.
TEST(GbwNeed, OneStageMatchesABisectionOfTheClosedForm) {
  std::vector<double> sweep;
  for (int i = 0; i <= 60; ++i) sweep.push_back(10 * std::pow(10.0, i / 15.0));  // 10 Hz to 100 kHz
  auto closed_form_error = [&](double gbw) {
    double largest = 0;
    for (double hz : sweep) {
      Stage real{1e6, gbw, 0, 0, kRf}, flat{1e6, 0, 0, 0, kRf};
      double db =
          20 *
          std::log10(static_cast<double>(std::abs(ClosedForm(real, hz) / ClosedForm(flat, hz))));
      largest = std::max(largest, std::fabs(db));
    }
    return largest;
  };
  double low = 1e3, high = 1e9;
  ASSERT_GT(closed_form_error(low), 0.1);
  ASSERT_LT(closed_form_error(high), 0.1);
  for (int i = 0; i < 60; ++i) {
    double middle = std::sqrt(low * high);
    (closed_form_error(middle) <= 0.1 ? high : low) = middle;
  }
  CircuitFile file = ReadCircuit(OneStage(1e6, kRf, ""), "need.ckt");
  BlockModel model = BuildBlockModel(file.blocks[0], file.name);
  GbwNeed need = FindGbwNeed(model, sweep, 0.1);
  ASSERT_EQ(need.stage_hz.size(), 1u);
  EXPECT_NEAR(need.stage_hz[0] / high, 1, 2e-4) << need.stage_hz[0] << " by hand " << high;
  EXPECT_NEAR(need.block_hz / high, 1, 2e-4);
  // A hundredth of a dB asks for more, and the bound holds at the need.
  EXPECT_GT(FindGbwNeed(model, sweep, 0.01).block_hz, 3 * high);
  EXPECT_LE(GbwError(model, sweep, -1, need.block_hz), 0.1);
  EXPECT_GT(GbwError(model, sweep, -1, need.block_hz * 0.999), 0.1);
}

// A stage alone needs its own op-amp only; the block, every op-amp at once,
// needs more than either of its two equal stages.
TEST(GbwNeed, TheBlockNeedsMoreThanItsStages) {
  const std::string stage =
      "RES 1 2 R=10000\nRES 2 3 R=12000\nCAP 2 5 C=1e-8\nCAP 3 0 C=6.8e-9\n"
      "OPA 4 5 3 A=1e6\nRES 4 0 R=10000\nRES 4 5 R=5000\n";
  const std::string again =
      "RES 5 12 R=10000\nRES 12 13 R=12000\nCAP 12 15 C=1e-8\nCAP 13 0 C=6.8e-9\n"
      "OPA 14 15 13 A=1e6\nRES 14 0 R=10000\nRES 14 15 R=5000\n";
  CircuitFile file = ReadCircuit(
      "BLK\n* Stage 1\n" + stage + "* Stage 2\n" + again + "LP : 2POR 1 15\nEND\n", "two.ckt");
  BlockModel model = BuildBlockModel(file.blocks[0], file.name);
  ASSERT_EQ(model.stages.size(), 2u);
  std::vector<double> sweep = {100, 1000, 3000, 10000, 30000};
  GbwNeed need = FindGbwNeed(model, sweep, 0.1);
  EXPECT_NEAR(need.stage_hz[0] / need.stage_hz[1], 1, 2e-4);
  EXPECT_GT(need.block_hz, need.stage_hz[0] * 1.2);
  EXPECT_LE(GbwError(model, sweep, 0, need.stage_hz[0]), 0.1);
  EXPECT_GT(GbwError(model, sweep, -1, need.stage_hz[0]), 0.1);
}

}  // namespace
}  // namespace morvane::sim
