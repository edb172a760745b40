/*
 * Computes e^A from the identity e^A = (e^(A / 2^s))^(2^s): the matrix is scaled down until a
 * short series is accurate, the series is summed, and the result is squared s times.
 */
#include "sim/solve/matrix_exponential.h"

#include <algorithm>
#include <cmath>

namespace morvane::sim {
namespace {

using Matrix = std::vector<double>;

Matrix Product(int n, const Matrix& a, const Matrix& b) {
  Matrix c(a.size(), 0);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) {
      const double aik = a[static_cast<std::size_t>(i * n + k)];
      if (aik == 0) continue;
      for (int j = 0; j < n; ++j)
        c[static_cast<std::size_t>(i * n + j)] += aik * b[static_cast<std::size_t>(k * n + j)];
    }
  return c;
}

double OneNorm(int n, const Matrix& a) {
  double largest = 0;
  for (int j = 0; j < n; ++j) {
    double column = 0;
    for (int i = 0; i < n; ++i) column += std::fabs(a[static_cast<std::size_t>(i * n + j)]);
    largest = std::max(largest, column);
  }
  return largest;
}

}  // namespace

Matrix MatrixExponential(int n, const Matrix& a) {
  int squarings = 0;
  const double norm = OneNorm(n, a);
  // For a norm of 3, log2(6) is about 2.58, so 3 squarings, a scale of 1/8 and a scaled norm of
  // 0.375.
  if (norm > 0.5) squarings = static_cast<int>(std::ceil(std::log2(norm / 0.5)));
  const double scale = std::ldexp(1.0, -squarings);
  Matrix x(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) x[i] = a[i] * scale;
  // Horner's form of I + X (I + X/2 (I + X/3 (...))): the small terms
  // summed first.
  constexpr int kDegree = 18;
  Matrix sum(a.size(), 0);
  for (int i = 0; i < n; ++i) sum[static_cast<std::size_t>(i * n + i)] = 1;
  // Each pass makes sum = I + X sum / k, so the divisions build up the factorials; k must run
  // downwards because the innermost factor belongs to the highest power.
  for (int k = kDegree; k >= 1; --k) {
    Matrix term = Product(n, x, sum);
    for (double& v : term) v /= k;
    for (int i = 0; i < n; ++i) term[static_cast<std::size_t>(i * n + i)] += 1;
    sum = std::move(term);
  }
  // Each squaring doubles the exponent: three take e^(A/8) to e^A.
  for (int s = 0; s < squarings; ++s) sum = Product(n, sum, sum);
  return sum;
}

}  // namespace morvane::sim
