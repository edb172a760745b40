#include "sim/solve/dense_lu.h"

#include <cmath>

#include "sim/solve/lu_kernels.h"

namespace morvane::sim {
namespace {

// r := b - A x, for the correction step.
template <int N>
void ResidualOf(int size, const Complex* a, const Complex* b, const Complex* x, Complex* r) {
  const int n = N > 0 ? N : size;
  for (int i = 0; i < n; ++i) {
    // Long double keeps the cancellation in b - A x from hiding the error.
    long double re = b[i].real(), im = b[i].imag();
    for (int j = 0; j < n; ++j) {
      const Complex& aij = a[i * n + j];
      const Complex& xj = x[j];
      long double tr = static_cast<long double>(aij.real()) * xj.real() -
                       static_cast<long double>(aij.imag()) * xj.imag();
      long double ti = static_cast<long double>(aij.real()) * xj.imag() +
                       static_cast<long double>(aij.imag()) * xj.real();
      re -= tr, im -= ti;
    }
    r[i] = Complex(static_cast<double>(re), static_cast<double>(im));
  }
}

// The worst relative size of a row's residual b - A x, against the sizes of
// the terms it is made of. Only its comparison with a limit far above the
// rounding of double (1e-9 against 1e-15) is asked of it, so double is
// enough here.
template <int N>
double RelativeResidualOf(int size, const Complex* a, const Complex* b, const Complex* x) {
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
      total += std::fabs(tr) + std::fabs(ti);
    }
    if (total > 0) worst = std::max(worst, (std::fabs(re) + std::fabs(im)) / total);
  }
  return worst;
}

}  // namespace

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

void DenseSystem::Clear() {
  std::fill(a_.begin(), a_.end(), Complex(0));
  std::fill(b_.begin(), b_.end(), Complex(0));
}

bool DenseSystem::Factor() {
  return lu::WithSize(n_, [&](auto size) {
    return lu::Factor<size()>(n_, a_.data(), lu_.data(), scale_.data(), pivot_.data(),
                              inverse_pivot_.data(), determinant_);
  });
}

void DenseSystem::Substitute(std::vector<Complex>& v) const {
  lu::WithSize(n_, [&](auto size) {
    lu::Substitute<size()>(n_, lu_.data(), scale_.data(), pivot_.data(), inverse_pivot_.data(),
                           v.data());
  });
}

void DenseSystem::SolveTransposed(Complex* v) const {
  lu::WithSize(n_, [&](auto size) {
    lu::SubstituteTransposed<size()>(n_, lu_.data(), scale_.data(), pivot_.data(),
                                     inverse_pivot_.data(), v);
  });
}

void DenseSystem::Residual(std::vector<Complex>& r) const {
  lu::WithSize(n_, [&](auto size) {
    ResidualOf<size()>(n_, a_.data(), b_.data(), x_.data(), r.data());
  });
}

double DenseSystem::RelativeResidual() const {
  return lu::WithSize(n_, [&](auto size) {
    return RelativeResidualOf<size()>(n_, a_.data(), b_.data(), x_.data());
  });
}

bool DenseSystem::Solve(bool refine) {
  if (n_ == 0) {
    residual_ = 0;
    determinant_ = 1;
    return true;
  }
  if (!Factor()) {
    residual_ = INFINITY;
    return false;
  }
  x_ = b_;
  Substitute(x_);
  if (!refine) {
    residual_ = 0;
    return true;
  }
  Residual(correction_);
  Substitute(correction_);
  for (int i = 0; i < n_; ++i) x_[i] += correction_[i];
  residual_ = RelativeResidual();
  return std::isfinite(residual_);
}

}  // namespace morvane::sim
