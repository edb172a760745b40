/*
 * Divides the pass-band gain by one quadratic per stage, accumulating in long double until the
 * return.
 */
#include "sim/study/butterworth.h"

#include <cmath>

namespace morvane::sim {

Complex IdealResponse(const DesignHeader& design, double frequency) {
  const long double pi = 3.14159265358979323846L;
  std::complex<long double> p(0, frequency / design.fc);
  if (design.kind == 'H') p = 1.0L / p;
  std::complex<long double> h = design.gain;
  for (int k = 1; k <= design.stages; ++k) {
    // One stage gives 1.414; two give 0.765 and 1.848.
    long double damping = 2 * std::sin((2 * k - 1) * pi / (4.0L * design.stages));
    h /= p * p + damping * p + 1.0L;
  }
  return Complex(static_cast<double>(h.real()), static_cast<double>(h.imag()));
}

}  // namespace morvane::sim
