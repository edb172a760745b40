// How a trial draws its parts: the truncated normal quantile against the
// normal distribution's own function, its bits, and which parts the run's
// tolerances reach.
#include "sim/trials/part_draws.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "sim/read/circuit_reader.h"
#include "tests/sim/design_fixture.h"

namespace morvane::sim {
namespace {

double NormalCdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

TEST(TruncatedNormal, IsTheNormalQuantileBetweenThreeSigmas) {
  // The constant is Phi(-3) rounded; erfc in double comes within a few ulps.
  EXPECT_NEAR(kNormalTailBeyond3Sigma, NormalCdf(-3), 2e-18);
  // u runs over the normal's middle: u = (Phi(x) - 1/2) / (1/2 - Phi(-3)).
  for (double x = -3; x <= 3.0001; x += 0.01) {
    const double u = (NormalCdf(x) - 0.5) / (0.5 - kNormalTailBeyond3Sigma);
    EXPECT_NEAR(TruncatedNormalQuantile(u), x, 1e-12) << x;
  }
  EXPECT_NEAR(TruncatedNormalQuantile(-1), -3, 1e-12);
  EXPECT_EQ(TruncatedNormalQuantile(0), 0);
  for (double u : {0.1, 0.5, 0.849, 0.851, 0.99, 1 - 0x1p-52})
    EXPECT_EQ(TruncatedNormalQuantile(-u), -TruncatedNormalQuantile(u)) << u;
  // Never past the cut, however the last bits round.
  for (double u = -1; u < 1; u += 0x1p-12) EXPECT_LE(std::fabs(TruncatedNormalQuantile(u)), 3);
}

// A run repeats bit for bit: these quantiles, one from the middle and one
// from each side of the switch to the tail formula, are pinned.
TEST(TruncatedNormal, ItsBitsArePinned) {
  struct Case {
    double u;
    std::uint64_t bits;
  };
  for (const Case& c : {Case{0.5, 0x3fe584086ae64426ULL}, Case{-0.8, 0xbff468212226285bULL},
                        Case{0.95, 0x3fff0402978499a3ULL}})
    EXPECT_EQ(std::bit_cast<std::uint64_t>(TruncatedNormalQuantile(c.u)), c.bits)
        << c.u << ": " << TruncatedNormalQuantile(c.u);
}

// The variance the sensitivity's first order uses is the shapes' own: a
// midpoint rule over u is the integral to far better than this.
TEST(TruncatedNormal, ShapeVarianceIsThatOfTheDraws) {
  for (Distribution d : {Distribution::kUniform, Distribution::kNormal}) {
    MonteCarloOptions options;
    options.distribution = d;
    const CircuitFile file = ReadCircuit(testing::DesignedCircuitFile({'L', 1, 1, 1000}), "a.ckt");
    const BlockModel model = BuildBlockModel(file.blocks[2], file.name);
    const PartDraws draws(model, options);
    const int n = 1 << 20;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      const double shape = draws.Shape(-1 + (i + 0.5) * 2.0 / n);
      sum += shape * shape;
    }
    EXPECT_NEAR(sum / n, ShapeVariance(d), 1e-6) << static_cast<int>(d);
  }
  EXPECT_NEAR(ShapeVariance(Distribution::kNormal), 0.1081485, 1e-7);
}

// The run's tolerances reach every resistor or capacitor of a tagged block
// and nothing else: not the op-amps, not the exact block.
TEST(PartDraws, TheRunsTolerancesReachTheTaggedBlocksParts) {
  const CircuitFile file = ReadCircuit(testing::DesignedCircuitFile({'L', 2, 10, 1000}), "b.ckt");
  struct Case {
    double resistors, capacitors;
    bool resistors_only;
    double want_r, want_c;  // in the 1 % block
  };
  for (const Case& c : {Case{-1, -1, false, 0.01, 0.01}, Case{0.05, -1, false, 0.05, 0.01},
                        Case{-1, 0.05, false, 0.01, 0.05}, Case{0, 0.02, false, 0, 0.02},
                        Case{-1, -1, true, 0.01, 0}}) {
    MonteCarloOptions options;
    options.resistor_tolerance = c.resistors;
    options.capacitor_tolerance = c.capacitors;
    options.resistors_only = c.resistors_only;
    for (std::size_t b : {0u, 2u}) {
      const BlockModel model = BuildBlockModel(file.blocks[b], file.name);
      const PartDraws draws(model, options);
      for (std::size_t p = 0; p < model.nominal.size(); ++p) {
        const double want = b == 0               ? 0
                            : model.resistor[p]  ? c.want_r
                            : model.capacitor[p] ? c.want_c
                                                 : 0;
        EXPECT_EQ(draws.tolerances()[p], want) << "block " << b << ", part " << p;
      }
    }
  }
}

}  // namespace
}  // namespace morvane::sim
