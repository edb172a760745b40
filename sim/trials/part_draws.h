// How a trial draws a block's part values: each part within its tolerance
// (the file's tag, or the tolerance the run buys it with), uniformly or as a
// maker's sorted parts spread, from one uniform number per part whatever is
// varied, so the trials' numbers do not depend on what is asked of them.
#pragma once

#include <vector>

#include "sim/solve/block_model.h"
#include "sim/trials/random.h"
#include "sim/trials/trial_options.h"

namespace morvane::sim {

// The standard normal quantile of a uniform u in [-1, 1), cut at three
// sigma: u = -1 gives -3, u = 0 gives 0, and the quantiles in between are
// those of the normal distribution with its tails beyond 3 sigma removed.
// Accurate to about 1e-15.
double TruncatedNormalQuantile(double u);

// The share of the normal distribution below -3 sigma, the part each tail
// cut off.
inline constexpr double kNormalTailBeyond3Sigma = 1.3498980316300945e-3;

// The variance of the relative deviation PartDraws::Shape gives, per unit
// of tolerance squared: 1/3 uniform, about 0.108 for the truncated normal.
double ShapeVariance(Distribution distribution);

class PartDraws {
 public:
  PartDraws(const BlockModel& model, const MonteCarloOptions& options);

  // Per part, the tolerance it is drawn within; 0 for a part held at its value.
  const std::vector<double>& tolerances() const { return tolerances_; }

  // A uniform number in [-1, 1) as a relative deviation in [-1, 1]: itself,
  // or its truncated normal quantile over 3.
  double Shape(double u) const {
    return distribution_ == Distribution::kUniform ? u : TruncatedNormalQuantile(u) / 3;
  }

  // One trial's values, one number of `random` per part.
  void Draw(Random& random, std::vector<double>& values) const {
    for (std::size_t p = 0; p < values.size(); ++p) values[p] = Value(p, Shape(random.Symmetric()));
  }

  // Part p at a relative deviation `shape`: a held part has tolerance 0 and
  // 1 + 0 x shape is exactly 1.
  double Value(std::size_t p, double shape) const {
    return nominal_[p] * (1 + tolerances_[p] * shape);
  }

 private:
  const std::vector<double>& nominal_;
  std::vector<double> tolerances_;
  Distribution distribution_;
};

// Whether any part of the block carries a tolerance tag: the tolerances a
// run buys its parts with apply to such blocks only, never to the exact one.
bool Tagged(const BlockModel& model);

}  // namespace morvane::sim
