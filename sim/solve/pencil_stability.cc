#include "sim/solve/pencil_stability.h"

#include <Eigen/Eigenvalues>
#include <cmath>

namespace morvane::sim {

bool PencilStable(int n, const std::vector<double>& g, const std::vector<double>& c,
                  double w_scale) {
  // det(G + s C) = 0 with s = w_scale t is G v = t (-w_scale C) v: the
  // generalized eigenvalues t = alpha / beta of the pair, found by the QZ
  // algorithm, which stays accurate where the polynomial's coefficients
  // span too many decades to be fitted.
  using Matrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  Matrix a = Eigen::Map<const Matrix>(g.data(), n, n);
  Matrix b = -w_scale * Eigen::Map<const Matrix>(c.data(), n, n);
  Eigen::GeneralizedEigenSolver<Matrix> pencil(a, b, /*computeEigenvectors=*/false);
  if (pencil.info() != Eigen::Success) return false;
  const auto& alphas = pencil.alphas();
  const auto& betas = pencil.betas();
  for (int k = 0; k < n; ++k) {
    const double beta = betas(k);
    const double size = std::abs(alphas(k));
    if (size > 1e10 * std::fabs(beta)) continue;  // infinite: no dynamics
    const double real_part = alphas(k).real() / beta;
    // A root on the axis or to its right, within rounding of the root's size.
    if (!(real_part < -1e-12 * std::max(1.0, size / std::fabs(beta)))) return false;
  }
  return true;
}

}  // namespace morvane::sim
