// LU with row equilibration and partial pivoting for small dense systems,
// real or complex, with the size fixed at compile time where a stage's
// system fits (N > 0) so the loops unroll, or given at run time (N = 0).
// Both forms do the same operations in the same order, so they give the
// same bits.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>

namespace morvane::sim::lu {

using Complex = std::complex<double>;

// The 1-norm of a complex number: cheaper than abs() and as good for pivoting.
inline double Size(double x) { return std::fabs(x); }
inline double Size(const Complex& z) { return std::fabs(z.real()) + std::fabs(z.imag()); }

// Plain products and reciprocals. The library's complex operators guard
// against infinities and NaN through slow calls; after row scaling every
// entry here is finite and at most 1, so the plain formulas are exact enough.
inline double Mul(double a, double b) { return a * b; }
inline Complex Mul(double a, const Complex& b) { return {a * b.real(), a * b.imag()}; }
inline Complex Mul(const Complex& a, const Complex& b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
inline double Reciprocal(double x) { return 1 / x; }
inline Complex Reciprocal(const Complex& z) {
  double norm = z.real() * z.real() + z.imag() * z.imag();
  return {z.real() / norm, -z.imag() / norm};
}

// After equilibration a pivot this small means no usable solution.
constexpr double kSmallestPivot = 1e-13;

// Factors the row-scaled n x n matrix a (row-major) into lu; determinant
// gets the determinant of a itself. False when a pivot vanishes. The
// kernels are always inlined: the caller's instruction set is theirs.
template <int N, typename T>
[[gnu::always_inline]] inline bool Factor(int size, const T* a, T* lu, double* scale, int* pivot, T* inverse_pivot,
            T& determinant) {
  const int n = N > 0 ? N : size;
  // Rows mix conductances of 1e-4 S with op-amp rows of order 1: bring every
  // row to unit size first, so the pivot choice compares like with like.
  double det_scale = 1;
  for (int i = 0; i < n; ++i) {
    double largest = 0;
    for (int j = 0; j < n; ++j) largest = std::max(largest, Size(a[i * n + j]));
    if (largest == 0) {
      determinant = 0;
      return false;
    }
    scale[i] = 1 / largest;
    det_scale *= largest;
    for (int j = 0; j < n; ++j) {
      T v = a[i * n + j];
      v *= scale[i];
      lu[i * n + j] = v;
    }
  }
  bool singular = false;
  T det = det_scale;
  for (int k = 0; k < n; ++k) {
    int best = k;
    double best_size = Size(lu[k * n + k]);
    for (int i = k + 1; i < n; ++i)
      if (double s = Size(lu[i * n + k]); s > best_size) best = i, best_size = s;
    pivot[k] = best;
    if (best != k) {
      for (int j = 0; j < n; ++j) std::swap(lu[k * n + j], lu[best * n + j]);
      det = -det;
    }
    if (best_size < kSmallestPivot) {
      singular = true;
      det = 0;
      inverse_pivot[k] = 0;
      continue;
    }
    T inverse = Reciprocal(lu[k * n + k]);
    inverse_pivot[k] = inverse;
    det = Mul(det, lu[k * n + k]);
    for (int i = k + 1; i < n; ++i) {
      T factor = Mul(lu[i * n + k], inverse);
      lu[i * n + k] = factor;
      if (factor == T(0)) continue;
      for (int j = k + 1; j < n; ++j) lu[i * n + j] -= Mul(factor, lu[k * n + j]);
    }
  }
  determinant = det;
  return !singular;
}

// v := (LU)^-1 P S v, for a factorisation made by Factor.
template <int N, typename T, typename V>
[[gnu::always_inline]] inline void Substitute(int size, const T* lu, const double* scale, const int* pivot,
                const T* inverse_pivot, V* v) {
  const int n = N > 0 ? N : size;
  for (int i = 0; i < n; ++i) v[i] *= scale[i];
  for (int k = 0; k < n; ++k)
    if (pivot[k] != k) std::swap(v[k], v[pivot[k]]);
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j) v[i] -= Mul(lu[i * n + j], v[j]);
  for (int i = n - 1; i >= 0; --i) {
    for (int j = i + 1; j < n; ++j) v[i] -= Mul(lu[i * n + j], v[j]);
    v[i] = Mul(inverse_pivot[i], v[i]);
  }
}

// v := (A^T)^-1 v for the matrix A that Factor factored: with P S A = L U,
// A^T = U^T L^T P S^-1, so U^T and L^T are solved in turn, the row swaps
// undone in reverse and the scale applied last.
template <int N, typename T, typename V>
[[gnu::always_inline]] inline void SubstituteTransposed(int size, const T* lu, const double* scale, const int* pivot,
                          const T* inverse_pivot, V* v) {
  const int n = N > 0 ? N : size;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < i; ++j) v[i] -= Mul(lu[j * n + i], v[j]);
    v[i] = Mul(inverse_pivot[i], v[i]);
  }
  for (int i = n - 2; i >= 0; --i)
    for (int j = i + 1; j < n; ++j) v[i] -= Mul(lu[j * n + i], v[j]);
  for (int k = n - 1; k >= 0; --k)
    if (pivot[k] != k) std::swap(v[k], v[pivot[k]]);
  for (int i = 0; i < n; ++i) v[i] *= scale[i];
}

// Calls call(std::integral_constant<int, N>{}) with N = n for the sizes a
// stage makes, else with N = 0 (run-time size). Always inlined, so that a
// caller compiled for AVX2 stays AVX2 code through it.
template <typename Call>
[[gnu::always_inline]] inline decltype(auto) WithSize(int n, Call&& call) {
  switch (n) {
    case 1:
      return call(std::integral_constant<int, 1>{});
    case 2:
      return call(std::integral_constant<int, 2>{});
    case 3:
      return call(std::integral_constant<int, 3>{});
    case 4:
      return call(std::integral_constant<int, 4>{});
    case 5:
      return call(std::integral_constant<int, 5>{});
    case 6:
      return call(std::integral_constant<int, 6>{});
    default:
      return call(std::integral_constant<int, 0>{});
  }
}

}  // namespace morvane::sim::lu
