#include "sim/study/step_response.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "sim/solve/block_solver.h"
#include "sim/solve/cascade_step.h"

namespace morvane::sim {
namespace {

// Samples over the window the figures are read from, between them on
// cubics and quartics: 250 a period at the circuit's own frequency over the
// first window, the figures to some parts in a million.
constexpr int kFineSamples = 1000;
static_assert(kFineSamples % kStepCurveIntervals == 0);
// Integration steps per sample where there is no closed form.
constexpr int kSubsteps = 4;
// The window doubles at most this often: from 4 periods to 16384.
constexpr int kMostDoublings = 12;

// A sampled response and what it settles to.
struct Curve {
  std::vector<double> y;
  double h = 0;  // seconds between samples
};

// The polynomial through the samples `first` to `first` + count - 1,
// count at most 5, in u counted in samples from `first` (Lagrange's form).
class LocalPolynomial {
 public:
  LocalPolynomial(const Curve& c, std::size_t first, int count) : count_(count) {
    for (int k = 0; k < count; ++k) y_[k] = c.y[first + static_cast<std::size_t>(k)];
  }
  // p(u) and p'(u).
  void At(double u, double& value, double& slope) const {
    value = slope = 0;
    for (int k = 0; k < count_; ++k) {
      double basis = 1, derivative = 0;
      for (int j = 0; j < count_; ++j) {
        if (j == k) continue;
        const double factor = (u - j) / (k - j);
        derivative = derivative * factor + basis / (k - j);
        basis *= factor;
      }
      value += y_[k] * basis;
      slope += y_[k] * derivative;
    }
  }

 private:
  double y_[5] = {};
  int count_;
};

// The first sample of a run of `count` around sample i that lies inside
// the curve.
std::size_t RunStart(const Curve& c, std::size_t i, int before, int count) {
  const std::size_t last = c.y.size() - static_cast<std::size_t>(count);
  return std::min(i >= static_cast<std::size_t>(before) ? i - before : 0, last);
}

// Where between samples i and i + 1 the output crosses `level`, as a
// fraction of a sample: on the cubic through i - 1 to i + 2, by Newton's
// method from the straight line.
double CrossingAfter(const Curve& c, std::size_t i, double level) {
  const std::size_t first = RunStart(c, i, 1, 4);
  const LocalPolynomial p(c, first, 4);
  const double low = static_cast<double>(i - first);
  const double a = c.y[i] - level, b = c.y[i + 1] - level;
  double u = low + a / (a - b);
  for (int k = 0; k < 6; ++k) {
    double value, slope;
    p.At(u, value, slope);
    if (slope == 0) break;
    u = std::clamp(u - (value - level) / slope, low, low + 1);
  }
  return u - low;
}

// The first time the output reaches `level` going the way `direction`
// says; NaN when it never does.
double FirstReach(const Curve& c, double level, double direction) {
  if ((c.y[0] - level) * direction >= 0) return 0;
  for (std::size_t i = 1; i < c.y.size(); ++i)
    if ((c.y[i] - level) * direction >= 0)
      return (static_cast<double>(i - 1) + CrossingAfter(c, i - 1, level)) * c.h;
  return NAN;
}

// The largest value of direction x (y - final), its peak between samples
// on the quartic through the five around the largest sample.
double LargestSwing(const Curve& c, double final_value, double direction) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < c.y.size(); ++i)
    if ((c.y[i] - c.y[best]) * direction > 0) best = i;
  double peak = (c.y[best] - final_value) * direction;
  if (best == 0 || best + 1 == c.y.size() || c.y.size() < 5) return peak;
  const std::size_t first = RunStart(c, best, 2, 5);
  const LocalPolynomial p(c, first, 5);
  // p' = 0 by the secant method between the neighbours of the best sample.
  const double centre = static_cast<double>(best - first);
  double u0 = centre - 1, u1 = centre + 1, value, s0, s1;
  p.At(u0, value, s0);
  p.At(u1, value, s1);
  for (int k = 0; k < 40 && s0 != s1 && std::fabs(u1 - u0) > 1e-12; ++k) {
    const double u = std::clamp(u1 - s1 * (u1 - u0) / (s1 - s0), centre - 1, centre + 1);
    u0 = u1, s0 = s1, u1 = u;
    p.At(u1, value, s1);
  }
  p.At(u1, value, s1);
  return std::max(peak, (value - final_value) * direction);
}

// The time after which the output stays within `band` of its final value;
// NaN when the last sample is still outside.
double SettlingTime(const Curve& c, double final_value, double band) {
  std::size_t i = c.y.size();
  while (i > 0 && std::fabs(c.y[i - 1] - final_value) <= band) --i;
  if (i == c.y.size()) return NAN;
  if (i == 0) return 0;
  // Samples i - 1 (outside) and i (inside): where they cross the band.
  const double edge = final_value + (c.y[i - 1] > final_value ? band : -band);
  return (static_cast<double>(i - 1) + CrossingAfter(c, i - 1, edge)) * c.h;
}

// Where the output settles: the block's gain at DC; NaN where it cannot be
// solved there, and the window's end must tell.
double DcGain(const BlockModel& model) {
  BlockSolver solver(model, SolveMode::kSections);
  if (solver.Solve(Complex(0, 0), true) && std::isfinite(solver.gain().real()))
    return solver.gain().real();
  return NAN;
}

void ReadFigures(const Curve& curve, StepResponse& r) {
  r.start = curve.y.front();
  const double swing = r.final_value - r.start;
  const double band = 0.01 * r.height;
  r.settling_1pct_s = SettlingTime(curve, r.final_value, band);
  r.settled = !std::isnan(r.settling_1pct_s);
  if (!(std::fabs(swing) >= 0.5 * r.height)) return;
  const double direction = swing > 0 ? 1 : -1;
  r.overshoot_percent =
      std::max(0.0, LargestSwing(curve, r.final_value, direction)) / r.height * 100;
  const double t10 = FirstReach(curve, r.start + 0.1 * swing, direction);
  const double t90 = FirstReach(curve, r.start + 0.9 * swing, direction);
  r.rise_s = t90 - t10;
}

}  // namespace

StepSampler::StepSampler(const BlockModel& model) : model_(model) {}

std::vector<double> StepSampler::Samples(double step_s, int samples) {
  if (!tried_ || closed_form_) {
    std::optional<std::vector<double>> y = CascadeStepResponse(model_, step_s, samples);
    tried_ = true;
    closed_form_ = y.has_value();
    if (y) return std::move(*y);
  }
  if (!transient_) transient_.emplace(model_);
  std::optional<std::vector<double>> y = transient_->StepResponse(step_s, samples, kSubsteps);
  return y ? std::move(*y) : std::vector<double>{};
}

std::vector<double> StepSamples(const BlockModel& model, double step_s, int samples,
                                bool& closed_form) {
  StepSampler sampler(model);
  std::vector<double> y = sampler.Samples(step_s, samples);
  closed_form = sampler.closed_form();
  return y;
}

StepResponse StudyStepResponse(const BlockModel& model, double reference_hz, double passband_db) {
  StepResponse r;
  r.height = std::pow(10.0, passband_db / 20);
  if (!(reference_hz > 0) || !(r.height > 0) || !std::isfinite(r.height)) {
    r.note = "no pass-band gain to step to";
    return r;
  }
  StepSampler sampler(model);
  Curve curve;
  const double dc = DcGain(model);
  auto read = [&]() {
    r.final_value = std::isnan(dc) ? curve.y.back() : dc;
    ReadFigures(curve, r);
  };
  double window = 4 / reference_hz;
  if (const std::optional<double> decay = sampler.SlowestDecay()) {
    // Its slowest mode is down to 1 % in ln(100) / decay, where a mode of
    // about the height settles: the window twice that, then checked.
    while (window < 2 * std::log(100.0) / *decay && window < (4 << kMostDoublings) / reference_hz)
      window *= 2;
  } else {
    // Else found on coarse curves.
    for (int doubling = 0;; ++doubling, window *= 2) {
      curve.h = window / kStepCurveIntervals;
      curve.y = sampler.Samples(curve.h, kStepCurveIntervals);
      if (curve.y.empty()) break;
      read();
      if ((r.settled && r.settling_1pct_s <= window / 2) || doubling == kMostDoublings) break;
    }
  }
  const double shortest = 4 / reference_hz * (1 - 1e-12);
  const double longest = (4 << kMostDoublings) / reference_hz * (1 - 1e-12);
  // Halved where foreseen too long (settled in the first quarter, so in
  // the first half of half the window); once halved, never doubled again,
  // so the search ends whatever the rounding at a boundary.
  bool halved = false, last = false;
  for (;;) {
    curve.h = window / kFineSamples;
    curve.y = sampler.Samples(curve.h, kFineSamples);
    if (curve.y.empty()) {
      r.note = "a section's equations are singular";
      return r;
    }
    read();
    const bool settled_in_half = r.settled && r.settling_1pct_s <= window / 2;
    if (last || (settled_in_half && !(r.settling_1pct_s <= window / 4 && window / 2 >= shortest)) ||
        (!settled_in_half && !halved && window >= longest))
      break;
    if (settled_in_half) {
      window /= 2;
      halved = true;
    } else {
      window *= 2;
      last = halved;  // back to the window that held it
    }
  }
  r.closed_form = sampler.closed_form();
  r.computed = true;
  r.window_s = window;
  const int every = kFineSamples / kStepCurveIntervals;
  for (int i = 0; i <= kStepCurveIntervals; ++i) {
    r.time_s.push_back(i * every * curve.h);
    r.output.push_back(curve.y[static_cast<std::size_t>(i * every)]);
  }
  if (!r.settled) r.note = "not settled within the window";
  return r;
}

}  // namespace morvane::sim
