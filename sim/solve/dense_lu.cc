/*
 * Solves small dense complex systems by factoring once and substituting as often as needed. Solve
 * factors the matrix into separate storage, substitutes a copy of the right-hand side and, on
 * request, corrects the result once with the same factors. Assembled matrix and right-hand side
 * are left untouched, because the residuals are taken against them. Each kernel is built twice,
 * for AVX2 and for the base instruction set, and a flag set at construction picks the build.
 * SolveTransposed reuses the stored factors, so a successful factorisation must come before it.
 */
#include "sim/solve/dense_lu.h"

#include <cmath>

#include "sim/solve/lu_kernels.h"

namespace morvane::sim {
namespace {

// r := b - A x, for the correction step.
template <int N>
void ResidualOf(int size, const Complex* a, const Complex* b, const Complex* x, Complex* r) {
  // A positive N makes the loop bounds compile-time constants; N = 0 falls back on the runtime
  // size.
  const int n = N > 0 ? N : size;
  for (int i = 0; i < n; ++i) {
    // Long double keeps the cancellation in b - A x from hiding the error.
    long double re = b[i].real(), im = b[i].imag();
    for (int j = 0; j < n; ++j) {
      const Complex& aij = a[i * n + j];
      const Complex& xj = x[j];
      // Widening one factor first makes the product itself long double; widening a finished double
      // product would keep its rounding error.
      long double tr = static_cast<long double>(aij.real()) * xj.real() -
                       static_cast<long double>(aij.imag()) * xj.imag();
      long double ti = static_cast<long double>(aij.real()) * xj.imag() +
                       static_cast<long double>(aij.imag()) * xj.real();
      re -= tr, im -= ti;
    }
    // Rounded to double only once the whole row is summed, after the cancellation has happened.
    r[i] = Complex(static_cast<double>(re), static_cast<double>(im));
  }
}

// The worst relative size of a row's residual b - A x, against the sizes of
// the terms it is made of. Only its comparison with a limit far above the
// rounding of double (1e-9 against 1e-15) is asked of it, so double is
// enough here.
template <int N>
[[gnu::always_inline]] inline double RelativeResidualOf(int size, const Complex* a, const Complex* b, const Complex* x) {
  const int n = N > 0 ? N : size;
  double worst = 0;
  for (int i = 0; i < n; ++i) {
    double re = b[i].real(), im = b[i].imag();
    double total = lu::Size(b[i]);
    for (int j = 0; j < n; ++j) {
      const Complex& aij = a[i * n + j];
      const Complex& xj = x[j];
      double tr = aij.real() * xj.real() - aij.imag() * xj.imag();
      double ti = aij.real() * xj.imag() + aij.imag() * xj.real();
      re -= tr, im -= ti;
      // Magnitudes are added, so terms that cancel in the residual still count in the scale. With
      // b = 1, a = 2 and x = 0.4 the residual is 0.2, the total 1 + 0.8 = 1.8 and the ratio about
      // 0.11.
      total += std::fabs(tr) + std::fabs(ti);
    }
    // A row whose terms are all zero has no scale and is skipped, which avoids 0 / 0.
    if (total > 0) worst = std::max(worst, (std::fabs(re) + std::fabs(im)) / total);
  }
  return worst;
}

// The kernels for every size, compiled for AVX2 and for the x86-64 base;
// the sizes' lambdas inlined too, so that no part of them is left in the
// base code.
[[gnu::always_inline]] inline bool FactorAll(int n, const Complex* a, Complex* lu, double* scale,
                                             int* pivot, Complex* inverse_pivot,
                                             Complex& determinant) {
  return lu::WithSize(n, [&](auto size) __attribute__((always_inline)) {
    return lu::Factor<size()>(n, a, lu, scale, pivot, inverse_pivot, determinant);
  });
}
// The target attribute covers this function alone, so it may be called only after the processor
// check in the constructor; elsewhere its instructions could fault.
[[gnu::target("avx2")]] bool FactorAvx2(int n, const Complex* a, Complex* lu, double* scale,
                                        int* pivot, Complex* inverse_pivot, Complex& determinant) {
  return FactorAll(n, a, lu, scale, pivot, inverse_pivot, determinant);
}
bool FactorBase(int n, const Complex* a, Complex* lu, double* scale, int* pivot,
                Complex* inverse_pivot, Complex& determinant) {
  return FactorAll(n, a, lu, scale, pivot, inverse_pivot, determinant);
}

[[gnu::always_inline]] inline void SubstituteAll(bool transposed, int n, const Complex* lu,
                                                 const double* scale, const int* pivot,
                                                 const Complex* inverse_pivot, Complex* v) {
  lu::WithSize(n, [&](auto size) __attribute__((always_inline)) {
    if (transposed)
      lu::SubstituteTransposed<size()>(n, lu, scale, pivot, inverse_pivot, v);
    else
      lu::Substitute<size()>(n, lu, scale, pivot, inverse_pivot, v);
  });
}
[[gnu::target("avx2")]] void SubstituteAvx2(bool transposed, int n, const Complex* lu,
                                            const double* scale, const int* pivot,
                                            const Complex* inverse_pivot, Complex* v) {
  SubstituteAll(transposed, n, lu, scale, pivot, inverse_pivot, v);
}
void SubstituteBase(bool transposed, int n, const Complex* lu, const double* scale,
                    const int* pivot, const Complex* inverse_pivot, Complex* v) {
  SubstituteAll(transposed, n, lu, scale, pivot, inverse_pivot, v);
}

[[gnu::always_inline]] inline double RelativeResidualAll(int n, const Complex* a, const Complex* b,
                                                         const Complex* x) {
  return lu::WithSize(n, [&](auto size) __attribute__((always_inline)) {
    return RelativeResidualOf<size()>(n, a, b, x);
  });
}
[[gnu::target("avx2")]] double RelativeResidualAvx2(int n, const Complex* a, const Complex* b,
                                                    const Complex* x) {
  return RelativeResidualAll(n, a, b, x);
}
double RelativeResidualBase(int n, const Complex* a, const Complex* b, const Complex* x) {
  return RelativeResidualAll(n, a, b, x);
}

}  // namespace

// The processor is asked once here, and the choice holds through later Resize calls.
DenseSystem::DenseSystem(int size, Code code)
    : avx2_(code == Code::kWidest && __builtin_cpu_supports("avx2")) {
  Resize(size);
}

// Discards matrix, right-hand side, factors and solution, even when the size is unchanged. The
// last determinant and residual stay until the next solve.
void DenseSystem::Resize(int size) {
  n_ = size;
  std::size_t n = static_cast<std::size_t>(size);
  a_.assign(n * n, 0);
  lu_.assign(n * n, 0);
  b_.assign(n, 0);
  x_.assign(n, 0);
  scale_.assign(n, 1);
  inverse_pivot_.assign(n, 0);
  correction_.assign(n, 0);
  pivot_.assign(n, 0);
}

// Factors and solution survive, so SolveTransposed still answers for the previously factored
// matrix while a new one is being assembled.
void DenseSystem::Clear() {
  std::fill(a_.begin(), a_.end(), Complex(0));
  std::fill(b_.begin(), b_.end(), Complex(0));
}

bool DenseSystem::Factor() {
  return (avx2_ ? FactorAvx2 : FactorBase)(n_, a_.data(), lu_.data(), scale_.data(), pivot_.data(),
                                           inverse_pivot_.data(), determinant_);
}

// Overwrites v, which lets Solve use it for both the solution and the correction.
void DenseSystem::Substitute(std::vector<Complex>& v) const {
  (avx2_ ? SubstituteAvx2 : SubstituteBase)(false, n_, lu_.data(), scale_.data(), pivot_.data(),
                                            inverse_pivot_.data(), v.data());
}

void DenseSystem::SolveTransposed(Complex* v) const {
  (avx2_ ? SubstituteAvx2 : SubstituteBase)(true, n_, lu_.data(), scale_.data(), pivot_.data(),
                                            inverse_pivot_.data(), v);
}

// No AVX2 variant here: its registers have no lanes for x87 long double.
void DenseSystem::Residual(std::vector<Complex>& r) const {
  lu::WithSize(n_, [&](auto size) {
    ResidualOf<size()>(n_, a_.data(), b_.data(), x_.data(), r.data());
  });
}

double DenseSystem::RelativeResidual() const {
  return (avx2_ ? RelativeResidualAvx2 : RelativeResidualBase)(n_, a_.data(), b_.data(), x_.data());
}

bool DenseSystem::Solve(bool refine) {
  // An empty system is solved trivially; its determinant is the empty product, 1, so it leaves a
  // product of determinants unchanged.
  if (n_ == 0) {
    residual_ = 0;
    determinant_ = 1;
    return true;
  }
  // On failure x_ is not touched and still holds earlier values, so callers must check the result
  // before reading it.
  if (!Factor()) {
    residual_ = INFINITY;
    return false;
  }
  // Substitution works in place, and b_ is needed again for the residual, hence the copy.
  x_ = b_;
  Substitute(x_);
  if (!refine) {
    // Zero here means not measured, not exact.
    residual_ = 0;
    return true;
  }
  // The error in x solves A e = b - A x, so the existing factors give it cheaply. For a = 4, b = 1
  // and a computed x = 0.24, the residual 0.04 gives a correction of 0.01 and x = 0.25.
  Residual(correction_);
  Substitute(correction_);
  for (int i = 0; i < n_; ++i) x_[i] += correction_[i];
  // Measured afresh, since correction_ now holds the correction and x_ has moved.
  residual_ = RelativeResidual();
  return std::isfinite(residual_);
}

}  // namespace morvane::sim
