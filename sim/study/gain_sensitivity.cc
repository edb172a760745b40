#include "sim/study/gain_sensitivity.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/solve/block_solver.h"
#include "sim/solve/designators.h"
#include "sim/solve/response_units.h"
#include "sim/trials/part_draws.h"

namespace morvane::sim {
namespace {

using Exact = std::complex<long double>;

// Each part's variance as its share of the whole, then the parts largest
// share first; shares equal to nine places (a resistor pair setting one
// ratio) in the file's order, whatever the last bits of the arithmetic.
void RankByShare(std::vector<PartSensitivity>& parts, double variance) {
  for (PartSensitivity& part : parts) part.share = variance > 0 ? part.share / variance : 0;
  auto rank = [](const PartSensitivity& p) { return std::llround(p.share * 1e9); };
  std::stable_sort(parts.begin(), parts.end(),
                   [&](const PartSensitivity& a, const PartSensitivity& b) {
                     return rank(a) != rank(b) ? rank(a) > rank(b) : a.line < b.line;
                   });
}

}  // namespace

// a + b x - d x H = H at the three points, solved for a, b, d by Cramer's rule.
std::complex<long double> BilinearLogDerivative(const double x[3], const Complex h[3]) {
  // A part the response does not hang on (a capacitor across an ideal
  // source) gives three equal gains but for rounding, and the bilinear form
  // through them is any constant one, b = a d: its derivative is zero, not
  // what Cramer's rule makes of a vanishing determinant.
  const double moved = std::max(std::abs(h[1] - h[0]), std::abs(h[2] - h[0]));
  if (!(moved > 1e-12 * std::abs(h[0]))) return 0;
  Exact m[3][3], r[3];
  for (int i = 0; i < 3; ++i) {
    Exact hi(h[i].real(), h[i].imag());
    m[i][0] = 1;
    m[i][1] = x[i];
    m[i][2] = -static_cast<long double>(x[i]) * hi;
    r[i] = hi;
  }
  auto det = [](const Exact a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  Exact whole = det(m), unknown[3];
  for (int k = 0; k < 3; ++k) {
    Exact with[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) with[i][j] = j == k ? r[i] : m[i][j];
    unknown[k] = det(with) / whole;
  }
  const Exact a = unknown[0], b = unknown[1], d = unknown[2];
  const long double x0 = x[0];
  const Exact h0 = (a + b * x0) / (1.0L + d * x0);
  const Exact derivative = (b - a * d) / ((1.0L + d * x0) * (1.0L + d * x0));
  return x0 * derivative / h0;
}

GainSensitivity StatGainSensitivity(const Block& block, const BlockModel& model, double hz,
                                    const MonteCarloOptions& options) {
  const PartDraws draws(model, options);
  const std::vector<double>& drawn = draws.tolerances();
  const bool uniform = options.distribution == Distribution::kUniform;
  BlockSolver solver(model, SolveMode::kSections);
  const Complex s(0, kTwoPi * hz);
  std::vector<double> values = model.nominal;
  GainSensitivity result;
  double variance = 0;
  // The nominal gain, once for every part; a part's own solves start at the
  // first section it enters, and at the last part's, whose sections since
  // hold its changed values (every section from `clean` on).
  const bool nominal_solved = solver.Solve(s, values, true);
  const Complex nominal_gain = solver.gain();
  int clean = static_cast<int>(model.sections.size());
  const std::vector<std::string> designators = Designators(block);
  for (const Admittance& y : model.admittances) {
    if (y.part < 0) continue;
    const auto p = static_cast<std::size_t>(y.part);
    // Three values a few parts in a thousand apart: far from rounding, and
    // the bilinear form is exact at any spacing.
    const double x[3] = {model.nominal[p], model.nominal[p] * 1.003, model.nominal[p] * 0.997};
    Complex h[3] = {nominal_gain};
    bool solved = nominal_solved;
    const int first = solver.FirstSectionOf(y.part);
    for (int i = 1; i < 3 && solved; ++i) {
      values[p] = x[i];
      solved = solver.SolveFrom(s, values, std::min(first, clean), true);
      clean = first;
      h[i] = solver.gain();
    }
    values[p] = model.nominal[p];
    if (!solved) {
      clean = 0;  // a section failed: nothing after it is known
      continue;
    }
    // d dB / d ln x = 20 / ln 10 Re(x H' / H); per % of x, a hundredth of it.
    const double per_log =
        20 / std::numbers::ln10 * static_cast<double>(BilinearLogDerivative(x, h).real());
    PartSensitivity part{y.part,
                         block.parts[p].line,
                         model.resistor[p],
                         model.nominal[p],
                         drawn[p] > 0 ? drawn[p] : model.tolerance[p],
                         per_log / 100,
                         0,
                         designators[p]};
    if (drawn[p] > 0) {
      const double t2 = per_log * per_log * drawn[p] * drawn[p];
      part.share = uniform ? t2 / 3 : t2 * ShapeVariance(options.distribution);
      variance += part.share;
    }
    result.parts.push_back(part);
  }
  RankByShare(result.parts, variance);
  result.first_order_sd_db = std::sqrt(variance);
  return result;
}

}  // namespace morvane::sim
