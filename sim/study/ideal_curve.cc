#include "sim/study/ideal_curve.h"

#include <cmath>
#include <numbers>

#include "sim/solve/response_units.h"

namespace morvane::sim {
namespace {

using WideComplex = std::complex<long double>;

// p = j f / fc, or its inverse for a high-pass: the factors are then alike.
WideComplex NormalizedFrequency(const DesignHeader& design, double frequency) {
  WideComplex p(0, frequency / design.fc);
  if (design.kind == 'H') p = 1.0L / p;
  return p;
}

// p^2 + 2 sin((2k - 1) pi / (4 stages)) p + 1, the k-th factor's denominator.
WideComplex FactorDenominator(const DesignHeader& design, int k, WideComplex p) {
  long double damping =
      2 * std::sin((2 * k - 1) * std::numbers::pi_v<long double> / (4.0L * design.stages));
  return p * p + damping * p + 1.0L;
}

}  // namespace

Complex IdealResponse(const DesignHeader& design, double frequency) {
  const WideComplex p = NormalizedFrequency(design, frequency);
  WideComplex h = design.gain;
  for (int k = 1; k <= design.stages; ++k) h /= FactorDenominator(design, k, p);
  return Complex(static_cast<double>(h.real()), static_cast<double>(h.imag()));
}

double IdealPhaseDegrees(const DesignHeader& design, double frequency) {
  const WideComplex p = NormalizedFrequency(design, frequency);
  double degrees = 0;
  for (int k = 1; k <= design.stages; ++k)
    degrees += Degrees(static_cast<double>(std::arg(1.0L / FactorDenominator(design, k, p))));
  return degrees;
}

IdealCurve IdealCurveOver(const DesignHeader& design, const std::vector<double>& frequencies) {
  IdealCurve curve;
  for (double f : frequencies) {
    curve.gain_db.push_back(Decibels(IdealResponse(design, f)));
    curve.phase_deg.push_back(IdealPhaseDegrees(design, f));
  }
  return curve;
}

}  // namespace morvane::sim
