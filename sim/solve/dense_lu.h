// Small dense complex linear systems: LU with row equilibration and partial
// pivoting, one step of refinement against a residual taken in long double.
#pragma once

#include <complex>
#include <vector>

namespace morvane::sim {

using Complex = std::complex<double>;

class DenseSystem {
 public:
  // The code it runs: AVX2 where the processor has it, or the x86-64 base
  // in any case (for the tests, which compare the two). Both make the same
  // operations in the same order, so the same bits.
  enum class Code { kWidest, kBase };
  explicit DenseSystem(int size = 0, Code code = Code::kWidest);
  void Resize(int size);
  int size() const { return n_; }
  void Clear();  // every entry and right-hand side 0

  Complex& at(int row, int column) { return a_[static_cast<std::size_t>(row * n_ + column)]; }
  Complex* matrix() { return a_.data(); }  // row-major, size() x size()
  Complex& rhs(int row) { return b_[static_cast<std::size_t>(row)]; }

  // Solves in place; x() then holds the solution. Returns false when the
  // matrix is singular to working precision. With `refine`, one correction
  // step brings the relative residual down; residual() reports it.
  bool Solve(bool refine);
  const Complex& x(int row) const { return x_[static_cast<std::size_t>(row)]; }
  double residual() const { return residual_; }

  // v := (A^T)^-1 v with the factors of the last Solve, which must have
  // succeeded: the adjoint system, for what every right-hand side does to
  // one unknown. v has size() entries.
  void SolveTransposed(Complex* v) const;

  // Determinant of the matrix as assembled (valid after Solve, also a failed one).
  Complex determinant() const { return determinant_; }
  // Factors without solving, for the determinant alone.
  Complex Determinant() {
    Factor();
    return determinant_;
  }

 private:
  bool Factor();
  void Substitute(std::vector<Complex>& v) const;  // v := (LU)^-1 P S v
  void Residual(std::vector<Complex>& r) const;  // r := b - A x, in long double
  double RelativeResidual() const;                 // of b - A x, the worst row

  int n_ = 0;
  std::vector<Complex> a_, b_, lu_, x_;
  std::vector<double> scale_;
  std::vector<Complex> inverse_pivot_;
  std::vector<Complex> correction_;
  std::vector<int> pivot_;
  double residual_ = 0;
  Complex determinant_ = 0;
  bool avx2_ = false;
};

}  // namespace morvane::sim
