#include "sim/trials/part_draws.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace morvane::sim {
namespace {

// Wichura's rational approximations of the normal quantile (Applied
// Statistics algorithm AS 241), for the central part |p - 1/2| <= 0.425 and
// for the tails down to p = 1e-11, which holds the 3 sigma cut. Each
// polynomial's coefficients from the constant term up, taken by Horner's rule.
constexpr double kCentralNumerator[] = {3.3871328727963666080e+0, 1.3314166789178437745e+2,
                                        1.9715909503065514427e+3, 1.3731693765509461125e+4,
                                        4.5921953931549871457e+4, 6.7265770927008700853e+4,
                                        3.3430575583588128105e+4, 2.5090809287301226727e+3};
constexpr double kCentralDenominator[] = {1.0,
                                          4.2313330701600911252e+1,
                                          6.8718700749205790830e+2,
                                          5.3941960214247511077e+3,
                                          2.1213794301586595867e+4,
                                          3.9307895800092710610e+4,
                                          2.8729085735721942674e+4,
                                          5.2264952788528545610e+3};
constexpr double kTailNumerator[] = {1.42343711074968357734e+0, 4.63033784615654529590e+0,
                                     5.76949722146069140550e+0, 3.64784832476320460504e+0,
                                     1.27045825245236838258e+0, 2.41780725177450611770e-1,
                                     2.27238449892691845833e-2, 7.74545014278341407640e-4};
constexpr double kTailDenominator[] = {1.0,
                                       2.05319162663775882187e+0,
                                       1.67638483018380384940e+0,
                                       6.89767334985100004550e-1,
                                       1.48103976427480074590e-1,
                                       1.51986665636164571966e-2,
                                       5.47593808499534494600e-4,
                                       1.05075007164441684324e-9};

double Polynomial(const double (&c)[8], double x) {
  double sum = c[7];
  for (int i = 6; i >= 0; --i) sum = sum * x + c[i];
  return sum;
}

double CentralQuantile(double q) {
  const double r = 0.180625 - q * q;
  return q * Polynomial(kCentralNumerator, r) / Polynomial(kCentralDenominator, r);
}

// The quantile's size for a tail probability `tail` (the smaller of p and
// 1 - p), between 1e-11 and 0.075.
double TailQuantile(double tail) {
  const double r = std::sqrt(-std::log(tail)) - 1.6;
  return Polynomial(kTailNumerator, r) / Polynomial(kTailDenominator, r);
}

}  // namespace

double TruncatedNormalQuantile(double u) {
  // p - 1/2 over the normal's middle between -3 and 3 sigma, kept as the
  // offset from the median so no digits cancel near it.
  const double q = u * (0.5 - kNormalTailBeyond3Sigma);
  double z;
  if (std::fabs(q) <= 0.425) {
    z = CentralQuantile(q);
  } else {
    const double size = TailQuantile(0.5 - std::fabs(q));
    z = q < 0 ? -size : size;
  }
  // Rounding must not carry a part past its tolerance.
  return std::clamp(z, -3.0, 3.0);
}

double ShapeVariance(Distribution distribution) {
  if (distribution == Distribution::kUniform) return 1.0 / 3;
  // The normal cut at 3 sigma has the variance 1 - 2 a phi(a) / (1 - 2 Phi(-a)), a = 3,
  // and the shape is a third of it.
  const double density_at_3 = std::exp(-4.5) / std::sqrt(2 * std::numbers::pi);
  return (1 - 6 * density_at_3 / (1 - 2 * kNormalTailBeyond3Sigma)) / 9;
}

bool Tagged(const BlockModel& model) {
  return std::any_of(model.tolerance.begin(), model.tolerance.end(),
                     [](double t) { return t > 0; });
}

PartDraws::PartDraws(const BlockModel& model, const MonteCarloOptions& options)
    : nominal_(model.nominal), tolerances_(model.tolerance), distribution_(options.distribution) {
  const bool tagged = Tagged(model);
  for (std::size_t p = 0; p < tolerances_.size(); ++p) {
    double& t = tolerances_[p];
    if (tagged && model.resistor[p] && options.resistor_tolerance >= 0)
      t = options.resistor_tolerance;
    if (tagged && model.capacitor[p] && options.capacitor_tolerance >= 0)
      t = options.capacitor_tolerance;
    if (options.resistors_only && !model.resistor[p]) t = 0;
    if (!(t > 0)) t = 0;
  }
}

}  // namespace morvane::sim
