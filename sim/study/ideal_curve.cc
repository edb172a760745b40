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

// The factors' dampings 2 sin((2k - 1) pi / (4 stages)), k = 1 ... stages:
// worked out once for a whole curve, each the same value every time.
std::vector<long double> Dampings(const DesignHeader& design) {
  std::vector<long double> dampings;
  for (int k = 1; k <= design.stages; ++k)
    dampings.push_back(
        2 * std::sin((2 * k - 1) * std::numbers::pi_v<long double> / (4.0L * design.stages)));
  return dampings;
}

// p^2 + damping p + 1, a factor's denominator.
WideComplex FactorDenominator(long double damping, WideComplex p) {
  return p * p + damping * p + 1.0L;
}

Complex ResponseWith(const DesignHeader& design, const std::vector<long double>& dampings,
                     double frequency) {
  const WideComplex p = NormalizedFrequency(design, frequency);
  WideComplex h = design.gain;
  for (long double damping : dampings) h /= FactorDenominator(damping, p);
  return Complex(static_cast<double>(h.real()), static_cast<double>(h.imag()));
}

double PhaseDegreesWith(const DesignHeader& design, const std::vector<long double>& dampings,
                        double frequency) {
  const WideComplex p = NormalizedFrequency(design, frequency);
  double degrees = 0;
  for (long double damping : dampings)
    degrees += Degrees(static_cast<double>(std::arg(1.0L / FactorDenominator(damping, p))));
  return degrees;
}

}  // namespace

Complex IdealResponse(const DesignHeader& design, double frequency) {
  return ResponseWith(design, Dampings(design), frequency);
}

double IdealPhaseDegrees(const DesignHeader& design, double frequency) {
  return PhaseDegreesWith(design, Dampings(design), frequency);
}

IdealCurve IdealCurveOver(const DesignHeader& design, const std::vector<double>& frequencies) {
  const std::vector<long double> dampings = Dampings(design);
  IdealCurve curve;
  for (double f : frequencies) {
    curve.gain_db.push_back(Decibels(ResponseWith(design, dampings, f)));
    curve.phase_deg.push_back(PhaseDegreesWith(design, dampings, f));
  }
  return curve;
}

}  // namespace morvane::sim
