// Which parts the gain at the check frequency hangs on, and which to buy
// better: each part's sensitivity, exact from the solved circuit, and its
// share of the gain's variance.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "sim/read/circuit.h"
#include "sim/solve/block_model.h"
#include "sim/solve/dense_lu.h"
#include "sim/trials/trial_options.h"

namespace morvane::sim {

struct PartSensitivity {
  int part = 0;  // index into the block's parts
  int line = 0;  // where the file gives it
  bool resistor = true;
  double value = 0, tolerance = 0;
  double db_per_percent = 0;  // change of the gain in dB for a 1 % larger value
  double share = 0;           // of the first-order variance, 0 to 1; 0 for an untagged part
  std::string designator;     // "C1.1"; "" where the part has none
};

struct GainSensitivity {
  std::vector<PartSensitivity> parts;  // every resistor and capacitor, largest share first
  double first_order_sd_db = 0;        // sqrt of the sum of the parts' variances
};

// A part's value enters the nodal system as one admittance, so the gain is
// a bilinear function of it, H(x) = (a + b x) / (1 + d x): three solves fix
// a, b and d, and with them the exact derivative. A part uniform within
// plus or minus t of its value adds (S t)^2 / 3 to the variance of the gain
// in dB, S its sensitivity per unit of ln x (a third of that for the
// normal spread cut at 3 sigma, ShapeVariance); the tolerances are those
// the trials draw (PartDraws), so a part they hold adds nothing.
// x H'(x) / H(x) at x[0] of the bilinear H(x) = (a + b x) / (1 + d x)
// through the three points (x[i], h[i]).
std::complex<long double> BilinearLogDerivative(const double x[3], const Complex h[3]);

GainSensitivity StatGainSensitivity(const Block& block, const BlockModel& model, double hz,
                                    const MonteCarloOptions& options);

}  // namespace morvane::sim
