#include "sim/solve/dense_lu.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "sim/trials/random.h"

namespace morvane::sim {
namespace {

bool SameBits(Complex a, Complex b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The AVX2 code and the x86-64 base give the same bits: the solution, its
// refinement's residual, the determinant and the adjoint solve, for every
// size compiled with its own loops (1 to 6) and sizes taken at run time,
// over rows of very different sizes (a stage's conductances beside an
// op-amp's unit row) and a few exact zeros, as a section's matrix has.
TEST(DenseSystem, Avx2AndBaseCodeGiveTheSameBits) {
  Random random(11);
  for (int n = 1; n <= 9; ++n)
    for (int round = 0; round < 20; ++round) {
      DenseSystem wide(n, DenseSystem::Code::kWidest), base(n, DenseSystem::Code::kBase);
      for (int i = 0; i < n; ++i) {
        const double row_size = i % 3 == 0 ? 1 : 1e-4;
        for (int j = 0; j < n; ++j) {
          const double re = random.Symmetric(), im = random.Symmetric();
          const Complex a = (i + j) % 4 == 3 ? Complex(0) : row_size * Complex(re, im);
          wide.at(i, j) = base.at(i, j) = a + (i == j ? Complex(2 * row_size) : Complex(0));
        }
        wide.rhs(i) = base.rhs(i) = Complex(random.Symmetric(), random.Symmetric());
      }
      for (bool refine : {false, true}) {
        ASSERT_EQ(wide.Solve(refine), base.Solve(refine)) << n;
        for (int i = 0; i < n; ++i) EXPECT_TRUE(SameBits(wide.x(i), base.x(i))) << n << ", " << i;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(wide.residual()),
                  std::bit_cast<std::uint64_t>(base.residual()));
        EXPECT_TRUE(SameBits(wide.determinant(), base.determinant())) << n;
      }
      std::vector<Complex> v(static_cast<std::size_t>(n)), w;
      for (Complex& x : v) x = Complex(random.Symmetric(), random.Symmetric());
      w = v;
      wide.SolveTransposed(v.data());
      base.SolveTransposed(w.data());
      for (int i = 0; i < n; ++i) EXPECT_TRUE(SameBits(v[i], w[i])) << n << ", " << i;
    }
}

}  // namespace
}  // namespace morvane::sim
