#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "sim/read/circuit_reader.h"
#include "sim/solve/block_model.h"
#include "sim/solve/block_solver.h"
#include "sim/solve/hurwitz.h"
#include "sim/trials/random.h"
#include "tests/sim/design_fixture.h"

namespace morvane::sim {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr long double kNan = std::numeric_limits<long double>::quiet_NaN();

TEST(HurwitzStable, Polynomials) {
  struct Case {
    std::vector<long double> c;  // c0 + c1 t + ...
    bool stable;
  };
  const Case cases[] = {
      {{1, 1.4L, 1}, true},
      {{1, -0.1L, 1}, false},
      {{-1, -2, -1}, true},  // one sign is enough: the negative of a stable polynomial
      {{-1, 3, -2}, false},
      {{1, 0, 1}, false},  // roots on the imaginary axis
      {{0, 1, 1}, false},  // a root at the origin
      {{1, 2, 0}, true},   // first order
      {{1, -2, 0}, false},
      {{1, 1, 1e-10L}, true},  // a leading term below 1e-9 of the largest is absent...
      {{1, 1, -1e-10L}, true},
      {{1, 1e-13L, 1}, false},  // ...and any term below 1e-12 of it is zero
      {{1, 1e-11L, 1}, true},
      {{2, 1e9L, 1e-3L}, true},
      {{1, 2, 2, 1}, true},
      {{1, 1, 1, 2}, false},  // s^3 coefficient too large: roots cross the axis
      {{1, 1, 1, 1}, false},  // (t^2 + 1)(t + 1): on the axis
      {{1, 2.613L, 3.414L, 2.613L, 1}, true},
      {{1, 1, 1, 1e-12L}, true},
      {{0, 0, 0}, false},
      {{1, 1, INFINITY}, false},
      {{1, kNan, 1}, false},
      {{kNan, 1, 1}, false},
      {{1, 1, kNan}, false},
  };
  for (const Case& k : cases) {
    std::string text;
    for (long double v : k.c) text += std::to_string(static_cast<double>(v)) + " ";
    EXPECT_EQ(HurwitzStable(k.c), k.stable) << text;
  }
}

// The quick test never says yes where the full one says no, over signs and
// sizes from far below the thresholds to far above, and it does say yes for
// ordinary stable sections, which is what makes it worth having.
TEST(HurwitzStable, QuickYesAgreesWithTheFullTest) {
  std::vector<double> sizes = {0, INFINITY, NAN};
  for (int decade = -15; decade <= 15; ++decade)
    for (double mantissa : {1.0, 0.99999, 1.00001, 3.0})
      sizes.push_back(mantissa * std::pow(10.0, decade));
  int quick_yes = 0;
  for (double a : sizes)
    for (double b : sizes)
      for (double sign_a : {1.0, -1.0})
        for (double sign_b : {1.0, -1.0})
          for (bool quadratic : {false, true}) {
            double qa = sign_a * a;
            double qb = quadratic ? sign_b * b : 0;
            if (!ClearlyHurwitzStable(qa, qb, quadratic)) continue;
            ++quick_yes;
            EXPECT_TRUE(HurwitzStable({1, qa, qb})) << qa << " " << qb << " " << quadratic;
          }
  EXPECT_TRUE(ClearlyHurwitzStable(1.414, 1, true));
  EXPECT_TRUE(ClearlyHurwitzStable(0.5, 0, false));
  EXPECT_GT(quick_yes, 1000);
}

// The quicker verdicts give the block's full test's, on designs drawn past
// their tolerances so that their stages are often unstable:
// - right after a solve, from that solve's determinants, whichever frequency
//   was solved;
// - the pencil test, which takes over above the fitted polynomial's order,
//   where both can be made: whole blocks of order up to eight.
TEST(BlockSolver, QuickerStabilityVerdictsAgreeWithTheFullTest) {
  using Designs = std::vector<testing::DesignRequest>;
  // The quicker verdict on `values`, checked against the full test's `stable`.
  using Check =
      std::function<void(BlockSolver&, const std::vector<double>& values, double w, bool stable)>;
  struct Case {
    std::string verdict;
    SolveMode mode;
    std::uint64_t seed;
    double spread;  // each part's value times 1 + spread * a draw from [-1, 1]
    int trials;     // per block
    Designs designs;
    Check check;
  };
  const Case cases[] = {
      {"after a solve", SolveMode::kSections, 11, 0.05, 50,
       Designs{{'L', 2, 1000, 1000}, {'H', 3, 100, 50}, {'L', 4, 10, 20000}},
       [](BlockSolver& solver, const std::vector<double>& values, double w, bool stable) {
         for (double x : {1.0, 0.2, 0.9, 5.0}) {
           ASSERT_TRUE(solver.Solve(Complex(0, w * x), values, false));
           EXPECT_EQ(solver.StableAfterSolve(values, w * x, w), stable) << "at " << x << " fc";
         }
       }},
      {"by pencil", SolveMode::kWhole, 5, 0.1, 40,
       Designs{{'L', 4, 100, 1000}, {'H', 4, 1000, 50}, {'L', 3, 10, 20000}},
       [](BlockSolver& solver, const std::vector<double>& values, double w, bool stable) {
         EXPECT_EQ(solver.StableByPencil(values, w), stable);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verdict);
    Random random(c.seed);
    int unstable = 0;
    int trials = 0;
    for (const testing::DesignRequest& design : c.designs) {
      CircuitFile file = ReadCircuit(testing::DesignedCircuitFile(design), "stable.ckt");
      const double w = kTwoPi * design.fc;
      for (const Block& block : file.blocks) {
        BlockModel model = BuildBlockModel(block, file.name);
        BlockSolver solver(model, c.mode);
        for (int trial = 0; trial < c.trials; ++trial) {
          std::vector<double> values = model.nominal;
          for (double& v : values) v *= 1 + c.spread * random.Symmetric();
          bool stable = solver.Stable(values, w);
          SCOPED_TRACE(block.name + " trial " + std::to_string(trial));
          c.check(solver, values, w, stable);
          if (::testing::Test::HasFatalFailure()) return;
          unstable += !stable;
          ++trials;
        }
      }
    }
    EXPECT_GT(unstable, 0);
    EXPECT_LT(unstable, trials);
  }
}

// A passive RC ladder of fifty rungs is stable. Its determinant polynomial
// is of order fifty, far past what sampling can fit: that test called it
// unstable and every Monte Carlo trial failed.
TEST(BlockSolver, HighOrderPassiveLadderIsStable) {
  std::string text = "BLK\r\n";
  for (int rung = 1; rung <= 50; ++rung) {
    text += "   RES " + std::to_string(rung) + " " + std::to_string(rung + 1) + " R=1000\r\n";
    text += "   CAP " + std::to_string(rung + 1) + " 0 C=1nF\r\n";
  }
  text += "LAD : 2POR 1 51\r\nEND\r\n";
  CircuitFile file = ReadCircuit(text, "ladder.ckt");
  BlockModel model = BuildBlockModel(file.blocks[0], file.name);
  ASSERT_GT(model.whole.capacitors, BlockSolver::kFittedDegreeLimit);
  BlockSolver solver(model, SolveMode::kWhole);
  EXPECT_TRUE(solver.Stable(model.nominal, kTwoPi * 1000));
  // With one capacitor negative the ladder has a root in the right half-plane.
  std::vector<double> values = model.nominal;
  values[3] = -values[3];
  EXPECT_FALSE(solver.Stable(values, kTwoPi * 1000));
}

}  // namespace
}  // namespace morvane::sim
