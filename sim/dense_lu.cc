#include "sim/dense_lu.h"

#include <cmath>

namespace morvane::sim {
namespace {

// The 1-norm of a complex number: cheaper than abs() and as good for pivoting.
inline double Size(const Complex& z) { return std::fabs(z.real()) + std::fabs(z.imag()); }

// Plain complex products and reciprocals. The library operators guard
// against infinities and NaN through slow calls; after row scaling every
// entry here is finite and at most 1, so the plain formulas are exact enough.
inline Complex Mul(const Complex& a, const Complex& b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
inline Complex Reciprocal(const Complex& z) {
  double norm = z.real() * z.real() + z.imag() * z.imag();
  return {z.real() / norm, -z.imag() / norm};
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
  const int n = n_;
  Complex* lu = lu_.data();
  std::copy(a_.begin(), a_.end(), lu_.begin());
  // Rows mix conductances of 1e-4 S with op-amp rows of order 1: bring every
  // row to unit size first, so the pivot choice compares like with like.
  double det_scale = 1;
  for (int i = 0; i < n; ++i) {
    double largest = 0;
    for (int j = 0; j < n; ++j) largest = std::max(largest, Size(lu[i * n + j]));
    if (largest == 0) {
      determinant_ = 0;
      return false;
    }
    scale_[i] = 1 / largest;
    det_scale *= largest;
    for (int j = 0; j < n; ++j) lu[i * n + j] *= scale_[i];
  }
  bool singular = false;
  Complex det = det_scale;
  for (int k = 0; k < n; ++k) {
    int best = k;
    double best_size = Size(lu[k * n + k]);
    for (int i = k + 1; i < n; ++i)
      if (double s = Size(lu[i * n + k]); s > best_size) best = i, best_size = s;
    pivot_[k] = best;
    if (best != k) {
      for (int j = 0; j < n; ++j) std::swap(lu[k * n + j], lu[best * n + j]);
      det = -det;
    }
    // After equilibration a pivot this small means no usable solution.
    if (best_size < 1e-13) {
      singular = true;
      det = 0;
      inverse_pivot_[k] = 0;
      continue;
    }
    Complex inverse = Reciprocal(lu[k * n + k]);
    inverse_pivot_[k] = inverse;
    det = Mul(det, lu[k * n + k]);
    for (int i = k + 1; i < n; ++i) {
      Complex factor = Mul(lu[i * n + k], inverse);
      lu[i * n + k] = factor;
      if (factor.real() == 0 && factor.imag() == 0) continue;
      for (int j = k + 1; j < n; ++j) lu[i * n + j] -= Mul(factor, lu[k * n + j]);
    }
  }
  determinant_ = det;
  return !singular;
}

void DenseSystem::Substitute(std::vector<Complex>& vector) const {
  const int n = n_;
  const Complex* lu = lu_.data();
  Complex* v = vector.data();
  for (int i = 0; i < n; ++i) v[i] *= scale_[i];
  for (int k = 0; k < n; ++k)
    if (pivot_[k] != k) std::swap(v[k], v[pivot_[k]]);
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j) v[i] -= Mul(lu[i * n + j], v[j]);
  for (int i = n - 1; i >= 0; --i) {
    for (int j = i + 1; j < n; ++j) v[i] -= Mul(lu[i * n + j], v[j]);
    v[i] = Mul(v[i], inverse_pivot_[i]);
  }
}

double DenseSystem::Residual(std::vector<Complex>& r) const {
  const int n = n_;
  double worst = 0;
  for (int i = 0; i < n; ++i) {
    // Long double keeps the cancellation in b - A x from hiding the error.
    long double re = b_[i].real(), im = b_[i].imag();
    long double size = Size(b_[i]);
    for (int j = 0; j < n; ++j) {
      const Complex& a = a_[i * n + j];
      const Complex& x = x_[j];
      long double tr = static_cast<long double>(a.real()) * x.real() - static_cast<long double>(a.imag()) * x.imag();
      long double ti = static_cast<long double>(a.real()) * x.imag() + static_cast<long double>(a.imag()) * x.real();
      re -= tr, im -= ti;
      size += std::fabs(tr) + std::fabs(ti);
    }
    r[i] = Complex(static_cast<double>(re), static_cast<double>(im));
    if (size > 0) worst = std::max(worst, static_cast<double>((std::fabs(re) + std::fabs(im)) / size));
  }
  return worst;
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
  residual_ = Residual(correction_);
  return std::isfinite(residual_);
}

}  // namespace morvane::sim
