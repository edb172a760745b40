// The noise at a block's output against the closed form of one Sallen-Key
// stage, source by source, and the band's integral against sums by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <string>

#include "sim/read/circuit_reader.h"
#include "sim/solve/block_model.h"
#include "sim/solve/block_solver.h"
#include "sim/study/block_noise.h"

namespace morvane::sim {
namespace {

using Exact = std::complex<long double>;
constexpr double kTwoPi = 2 * std::numbers::pi;

std::string Number(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

// A low-pass stage: R1 from the input 1 to a (2), R2 from a to b (3), C1
// from b to ground, C2 from the output d (5) back to a; the op-amp's
// inverting input m (4) on R3 to ground and R4 from the output.
struct Stage {
  double r1 = 10e3, r2 = 12e3, c1 = 6.8e-9, c2 = 10e-9, r3 = 10e3, r4 = 5e3;
  double a0 = 1e6, gbw = 0;
  double en = 0, in = 0, fce = 0, fci = 0;
};

std::string StageFile(const Stage& c) {
  std::string opamp = "OPA 4 5 3 A=" + Number(c.a0);
  if (c.gbw > 0) opamp += " GBW=" + Number(c.gbw);
  if (c.en > 0) opamp += " EN=" + Number(c.en);
  if (c.in > 0) opamp += " IN=" + Number(c.in);
  if (c.fce > 0) opamp += " FCE=" + Number(c.fce);
  if (c.fci > 0) opamp += " FCI=" + Number(c.fci);
  return "BLK\nRES 1 2 R=" + Number(c.r1) + "\nRES 2 3 R=" + Number(c.r2) + "\nCAP 3 0 C=" +
         Number(c.c1) + "\nCAP 5 2 C=" + Number(c.c2) + "\n" + opamp + "\nRES 4 0 R=" +
         Number(c.r3) + "\nRES 4 5 R=" + Number(c.r4) + "\nLP : 2POR 1 5\nEND\n";
}

// The output for currents into a, b and m and a voltage en in series with
// the + input, by hand: with d = A (Vb + en - Vm) and Vm = (G4 d + Im) /
// (G3 + G4), d = Kc (Vb + en) - Kc Im / (G3 + G4), Kc = A / (1 + A beta);
// then the two nodal equations of a and b.
struct Injection {
  long double ia = 0, ib = 0, im = 0, en = 0;
};

Exact Output(const Stage& c, double hz, const Injection& in) {
  const Exact s(0, kTwoPi * hz);
  const long double g1 = 1 / (long double)c.r1, g2 = 1 / (long double)c.r2;
  const long double g3 = 1 / (long double)c.r3, g4 = 1 / (long double)c.r4;
  const long double a0 = c.a0;
  const Exact a =
      c.gbw > 0 ? a0 / (1.0L + s * a0 / (2 * std::numbers::pi_v<long double> * c.gbw)) : Exact(a0);
  const Exact kc = a / (1.0L + a * (g4 / (g3 + g4)));
  const Exact u = kc * in.en - kc * in.im / (g3 + g4);
  // (g1 + g2 + s C2) Va - (g2 + s C2 Kc) Vb = Ia + s C2 u;  -g2 Va + (g2 + s C1) Vb = Ib.
  const Exact m11 = g1 + g2 + s * (long double)c.c2, m12 = -(g2 + s * (long double)c.c2 * kc);
  const Exact m21 = -g2, m22 = g2 + s * (long double)c.c1;
  const Exact r1 = in.ia + s * (long double)c.c2 * u, r2 = in.ib;
  const Exact vb = (m11 * r2 - m21 * r1) / (m11 * m22 - m12 * m21);
  return kc * vb + u;
}

struct Expected {
  long double resistors = 0, voltage = 0, current = 0;
};

// Each source's power at the output by the closed form.
Expected ClosedForm(const Stage& c, double hz, double kelvin) {
  const long double four_kt = 4 * (long double)kBoltzmann * kelvin;
  auto power = [&](const Injection& in) { return std::norm(Output(c, hz, in)); };
  Expected e;
  e.resistors = four_kt / c.r1 * power({1, 0, 0, 0}) + four_kt / c.r2 * power({1, -1, 0, 0}) +
                four_kt / c.r3 * power({0, 0, 1, 0}) + four_kt / c.r4 * power({0, 0, 1, 0});
  e.voltage = (long double)c.en * c.en * (1 + c.fce / hz) * power({0, 0, 0, 1});
  e.current =
      (long double)c.in * c.in * (1 + c.fci / hz) * (power({0, 1, 0, 0}) + power({0, 0, 1, 0}));
  return e;
}

// Every source of one stage, alone and together, with and without a pole
// and with 1/f corners, at frequencies through the pass band, the corner and
// the stop band, to a part in 1e9 of the power.
TEST(BlockNoise, OneStageMatchesItsClosedFormSourceBySource) {
  struct Case {
    const char* what;
    Stage stage;
    double kelvin;
  };
  Stage plain, pole, white, corners;
  pole.gbw = 1e6;
  white.en = 10e-9, white.in = 1e-12;
  corners = white;
  corners.gbw = 3e5, corners.fce = 100, corners.fci = 2000;
  const Case cases[] = {{"resistors at 300 K", plain, 300},
                        {"resistors at 77 K, a 1 MHz pole", pole, 77},
                        {"en and in, white", white, 300},
                        {"en and in with corners and a pole", corners, 350}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CircuitFile file = ReadCircuit(StageFile(c.stage), "noise.ckt");
    BlockModel model = BuildBlockModel(file.blocks[0], file.name);
    BlockSolver solver(model, SolveMode::kSections);
    NoiseSources sources(model, c.kelvin);
    EXPECT_EQ(sources.opamp_noise(), c.stage.en > 0);
    std::vector<double> power;
    for (double hz : {1.0, 100.0, 1500.0, 2000.0, 30e3, 1e6}) {
      ASSERT_TRUE(solver.Solve(Complex(0, kTwoPi * hz), true));
      ASSERT_TRUE(sources.Densities(solver, hz, model.nominal, power));
      ASSERT_EQ(power.size(), sources.sources().size());
      Expected got;
      for (std::size_t k = 0; k < power.size(); ++k) {
        switch (sources.sources()[k].kind) {
          case NoiseKind::kOpAmpVoltage:
            got.voltage += power[k];
            break;
          case NoiseKind::kOpAmpCurrent:
            got.current += power[k];
            break;
          default:
            got.resistors += power[k];
        }
      }
      const Expected want = ClosedForm(c.stage, hz, c.kelvin);
      EXPECT_NEAR(got.resistors / want.resistors, 1, 1e-9) << hz << " Hz";
      if (c.stage.en > 0) {
        EXPECT_NEAR(got.voltage / want.voltage, 1, 1e-9) << hz << " Hz";
        EXPECT_NEAR(got.current / want.current, 1, 1e-9) << hz << " Hz";
      } else {
        EXPECT_EQ(got.voltage, 0);
        EXPECT_EQ(got.current, 0);
      }
    }
  }
}

// The adjoint needs the factors of a solve of every section at that frequency.
TEST(BlockNoise, TheAdjointNeedsAWholeSolveJustBefore) {
  Stage c;
  CircuitFile file = ReadCircuit(StageFile(c), "noise.ckt");
  BlockModel model = BuildBlockModel(file.blocks[0], file.name);
  BlockSolver solver(model, SolveMode::kSections);
  const Complex s(0, kTwoPi * 1000);
  EXPECT_FALSE(solver.SolveAdjoint(s, model.nominal, model.output));
  ASSERT_TRUE(solver.Solve(s, true));
  EXPECT_TRUE(solver.SolveAdjoint(s, model.nominal, model.output));
  solver.Stable(model.nominal, 1e4);
  EXPECT_FALSE(solver.SolveAdjoint(s, model.nominal, model.output));
}

// Power laws are integrated exactly: white noise, 1/f and a -40 dB/decade
// roll-off over a decade each, and the parts of a mixed interval add up.
TEST(BlockNoise, BandIntegralIsExactForPowerLaws) {
  EXPECT_NEAR(PowerLawIntegral(10, 4e-18, 100, 4e-18), 4e-18 * 90, 1e-30);
  EXPECT_NEAR(PowerLawIntegral(10, 1e-16, 100, 1e-17), 1e-15 * std::log(10.0), 1e-28);
  // s = 1e-14 (f / 10)^-4 from 10 to 100 Hz: 1e-14 * 10 / 3 * (1 - 1e-3).
  EXPECT_NEAR(PowerLawIntegral(10, 1e-14, 100, 1e-18), 1e-13 / 3 * 0.999, 1e-26);
  EXPECT_NEAR(PowerLawIntegral(5, 0, 7, 2), 2, 1e-15);  // a zero end: the trapezoid

  BandIntegral integral(2);
  integral.Add(10, {1e-16, 3e-16});
  integral.Add(100, {1e-16, 3e-16});
  integral.Add(1000, {2e-17, 0});
  const double first = 4e-16 * 90, second = PowerLawIntegral(100, 4e-16, 1000, 2e-17);
  EXPECT_NEAR(integral.total(), first + second, 1e-27);
  EXPECT_NEAR(integral.parts()[0] + integral.parts()[1], integral.total(), 1e-27);
  // In the second interval source 0 has 100 * 1e-16 + 1000 * 2e-17 = 3e-14
  // of the trapezoid's 100 * 4e-16 + 1000 * 2e-17 = 6e-14.
  EXPECT_NEAR(integral.parts()[0], 1e-16 * 90 + second * 0.5, 1e-27);
}

// A resistor with a capacitor to ground behind an ideal buffer: its noise
// over a band integrates to (2 k T / (pi C)) (atan(2 pi f2 R C) - atan(2 pi f1 R C)).
TEST(BlockNoise, RmsOverABandMatchesTheRcIntegral) {
  const double r = 10e3, c = 10e-9, kelvin = 300;
  CircuitFile file = ReadCircuit("BLK\nRES 1 2 R=" + Number(r) + "\nCAP 2 0 C=" + Number(c) +
                                     "\nOPA 3 3 2 A=1e12\nRC : 2POR 1 3\nEND\n",
                                 "rc.ckt");
  BlockModel model = BuildBlockModel(file.blocks[0], file.name);
  const double corner = 1 / (kTwoPi * r * c);
  for (NoiseBand band : {NoiseBand{10, 20e3}, NoiseBand{corner / 3, corner * 3}, NoiseBand{1, 1e7}}) {
    const double exact = 2 * kBoltzmann * kelvin / (std::numbers::pi * c) *
                         (std::atan(band.high_hz / corner) - std::atan(band.low_hz / corner));
    const double rms = RmsOutputNoise(model, model.nominal, band, kelvin, 200);
    EXPECT_NEAR(rms * rms / exact, 1, 2e-5) << band.low_hz << " to " << band.high_hz;
  }
  const double total = std::sqrt(kBoltzmann * kelvin / c);  // kT / C over all frequencies
  EXPECT_NEAR(RmsOutputNoise(model, model.nominal, {1e-3, 1e10}, kelvin, 50) / total, 1, 1e-4);
}

}  // namespace
}  // namespace morvane::sim
