#include "sim/trials/spread_figures.h"

#include <algorithm>
#include <cmath>

#include "sim/solve/block_solver.h"
#include "sim/solve/response_units.h"
#include "sim/trials/part_draws.h"
#include "sim/trials/rank_select.h"
#include "sim/trials/random.h"
#include "sim/trials/trial_solver.h"

namespace morvane::sim {
namespace {

constexpr double kHalfPowerDb = 3.0102999566398120;  // 10 log10(2)
constexpr int L = TrialSolver::kLanes;

// The gain of L trials side by side, each at a frequency of its own.
class LaneResponse {
 public:
  virtual ~LaneResponse() = default;
  virtual void Db(const double* hz, double* db) = 0;
  // Every lane at the one frequency.
  void Db(double hz, double* db) {
    const double all[L] = {hz, hz, hz, hz};
    Db(all, db);
  }
};

// The designer's stages in closed form, prepared for a group of trials: the
// size of the gain alone.
class ClosedFormResponse : public LaneResponse {
 public:
  explicit ClosedFormResponse(TrialSolver& solver) : solver_(solver) {}
  void Db(const double* hz, double* db) override {
    double omega[L], power[L];
    for (int l = 0; l < L; ++l) omega[l] = kTwoPi * hz[l];
    solver_.Power(omega, power);
    for (int l = 0; l < L; ++l) db[l] = 10 * std::log10(power[l]);
  }

 private:
  TrialSolver& solver_;
};

// Any block, trial by trial through the nodal solver, refined.
class NodalResponse : public LaneResponse {
 public:
  NodalResponse(BlockSolver& solver, const std::vector<std::vector<double>>& values)
      : solver_(solver), values_(values) {}
  void Db(const double* hz, double* db) override {
    for (int l = 0; l < L; ++l)
      db[l] = solver_.Solve(Complex(0, kTwoPi * hz[l]), values_[static_cast<std::size_t>(l)], true)
                  ? Decibels(solver_.gain())
                  : NAN;
  }

 private:
  BlockSolver& solver_;
  const std::vector<std::vector<double>>& values_;
};

// The -3 dB search of the study's nominal blocks, L trials at once: from
// two decades into the pass band outwards in steps of 2 %, one point in
// eight until the gain falls below the target, then the points since the
// last one above, then bisection in log f to 1e-8. NaN where the start is
// already below the target or ten decades never cross it.
void CutOffs(LaneResponse& response, char kind, double reference, const double* target,
             double* cutoff) {
  constexpr int kStride = 8, kPoints = 1200;
  const double step = kind == 'H' ? 1 / 1.02 : 1.02;
  std::vector<double> points(kPoints + 1, kind == 'H' ? reference * 100 : reference / 100);
  for (int i = 1; i <= kPoints; ++i) points[i] = points[i - 1] * step;
  double db[L];
  bool searching[L];       // per lane: the start lies above the target
  int above[L], below[L];  // the last point known above, the first known below (-1: none)
  response.Db(points[0], db);
  for (int l = 0; l < L; ++l) {
    searching[l] = db[l] >= target[l];
    above[l] = 0;
    below[l] = -1;
    cutoff[l] = NAN;
  }
  auto any = [](auto&& open) {
    for (int l = 0; l < L; ++l)
      if (open(l)) return true;
    return false;
  };
  for (int coarse = kStride; coarse <= kPoints; coarse += kStride) {
    if (!any([&](int l) { return searching[l] && below[l] < 0; })) break;
    response.Db(points[coarse], db);
    for (int l = 0; l < L; ++l) {
      if (!searching[l] || below[l] >= 0) continue;
      (db[l] < target[l] ? below[l] : above[l]) = coarse;
    }
  }
  for (int l = 0; l < L; ++l) searching[l] = searching[l] && below[l] >= 0;
  // The points since the last one above, in order, for the first below.
  bool narrowing[L];
  for (int l = 0; l < L; ++l) narrowing[l] = searching[l];
  for (int k = 1; k < kStride && any([&](int l) { return narrowing[l]; }); ++k) {
    double hz[L];
    for (int l = 0; l < L; ++l) hz[l] = points[static_cast<std::size_t>(above[l] + k)];
    response.Db(hz, db);
    for (int l = 0; l < L; ++l)
      if (narrowing[l] && db[l] < target[l]) {
        below[l] = above[l] + k;
        narrowing[l] = false;
      }
  }
  double inside[L], outside[L];
  for (int l = 0; l < L; ++l) {
    inside[l] = points[static_cast<std::size_t>(searching[l] ? below[l] - 1 : 0)];
    outside[l] = points[static_cast<std::size_t>(searching[l] ? below[l] : 1)];
  }
  while (any([&](int l) { return searching[l] && std::fabs(outside[l] / inside[l] - 1) > 1e-8; })) {
    double middle[L];
    for (int l = 0; l < L; ++l) middle[l] = std::sqrt(inside[l] * outside[l]);
    response.Db(middle, db);
    for (int l = 0; l < L; ++l) (db[l] < target[l] ? outside[l] : inside[l]) = middle[l];
  }
  for (int l = 0; l < L; ++l)
    if (searching[l]) cutoff[l] = std::sqrt(inside[l] * outside[l]);
}

// The largest gain from `from` to `to` (per lane; either order): 40 points
// a decade, then golden sections in log f between the neighbours of the
// best of them.
void LargestGains(LaneResponse& response, const double* from, const double* to, double* largest) {
  constexpr int kPerDecade = 40;
  int count[L], most = 0;
  double log_step[L], best_at[L];
  for (int l = 0; l < L; ++l) {
    const double decades = std::log10(to[l] / from[l]);
    count[l] = std::max(2, static_cast<int>(std::ceil(std::fabs(decades) * kPerDecade)) + 1);
    log_step[l] = std::log(to[l] / from[l]) / (count[l] - 1);
    most = std::max(most, count[l]);
    largest[l] = -INFINITY;
    best_at[l] = 0;
  }
  double db[L], hz[L];
  for (int i = 0; i < most; ++i) {
    for (int l = 0; l < L; ++l) hz[l] = from[l] * std::exp(log_step[l] * std::min(i, count[l] - 1));
    response.Db(hz, db);
    for (int l = 0; l < L; ++l)
      if (db[l] > largest[l]) {
        largest[l] = db[l];
        best_at[l] = std::min(i, count[l] - 1);
      }
  }
  // Golden sections in u = log f between the best point's neighbours.
  const double golden = (std::sqrt(5.0) - 1) / 2;
  double low[L], high[L], a[L], b[L], fa[L], fb[L];
  for (int l = 0; l < L; ++l) {
    const double centre = std::log(from[l]) + log_step[l] * best_at[l];
    low[l] = centre - std::fabs(log_step[l]);
    high[l] = centre + std::fabs(log_step[l]);
    a[l] = high[l] - golden * (high[l] - low[l]);
    b[l] = low[l] + golden * (high[l] - low[l]);
    hz[l] = std::exp(a[l]);
  }
  response.Db(hz, fa);
  for (int l = 0; l < L; ++l) hz[l] = std::exp(b[l]);
  response.Db(hz, fb);
  // The peak's height is flat to second order: a millionth of its log f is plenty.
  auto open = [&] {
    for (int l = 0; l < L; ++l)
      if (high[l] - low[l] > 1e-6) return true;
    return false;
  };
  while (open()) {
    bool left[L];
    for (int l = 0; l < L; ++l) {
      left[l] = fa[l] > fb[l];
      if (left[l]) {
        high[l] = b[l];
        b[l] = a[l];
        fb[l] = fa[l];
        a[l] = high[l] - golden * (high[l] - low[l]);
        hz[l] = std::exp(a[l]);
      } else {
        low[l] = a[l];
        a[l] = b[l];
        fa[l] = fb[l];
        b[l] = low[l] + golden * (high[l] - low[l]);
        hz[l] = std::exp(b[l]);
      }
    }
    response.Db(hz, db);
    for (int l = 0; l < L; ++l) (left[l] ? fa[l] : fb[l]) = db[l];
  }
  for (int l = 0; l < L; ++l) largest[l] = std::max({largest[l], fa[l], fb[l]});
}

// The figures of one group of L trials, stable or not, from `response`.
struct GroupFigures {
  bool stable[L];
  double stat_gain_db[L], cutoff_hz[L], peaking_db[L];
};

void Measure(LaneResponse& response, double stat_hz, char kind, double reference_hz,
             double passband_hz, GroupFigures& figures) {
  double passband[L], target[L];
  response.Db(passband_hz, passband);
  response.Db(stat_hz, figures.stat_gain_db);
  for (int l = 0; l < L; ++l) target[l] = passband[l] - kHalfPowerDb;
  CutOffs(response, kind, reference_hz, target, figures.cutoff_hz);
  // From where the -3 dB search starts to an octave past its crossing, or
  // through the ten decades it searched.
  const double searched = std::pow(1.02, 1200);
  double from[L], to[L], largest[L];
  for (int l = 0; l < L; ++l) {
    from[l] = kind == 'H' ? reference_hz * 100 : reference_hz / 100;
    const bool found = !std::isnan(figures.cutoff_hz[l]);
    if (kind == 'H')
      to[l] = found ? figures.cutoff_hz[l] / 2 : from[l] / searched;
    else
      to[l] = found ? figures.cutoff_hz[l] * 2 : from[l] * searched;
  }
  LargestGains(response, from, to, largest);
  for (int l = 0; l < L; ++l) figures.peaking_db[l] = std::max(0.0, largest[l] - passband[l]);
}

}  // namespace

namespace {

void DropNan(std::vector<double>& values) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
               values.end());
}

// The nearest rank of percentile p among `count` values, from 0.
std::size_t RankIndex(double p, std::size_t count) {
  const double rank = std::ceil(p / 100 * static_cast<double>(count));
  return std::min(static_cast<std::size_t>(std::max(rank, 1.0)) - 1, count - 1);
}

}  // namespace

double Percentile(std::vector<double> values, double p) {
  DropNan(values);
  if (values.empty()) return NAN;
  const std::size_t index = RankIndex(p, values.size());
  // Only the value of that rank is wanted: no full sort.
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index),
                   values.end());
  return values[index];
}

Percentiles PercentilesOf(const std::vector<double>& values) {
  std::vector<double> v = values;
  DropNan(v);
  if (v.empty()) return {NAN, NAN, NAN};
  const std::vector<double> at = ValuesAtRanks(
      v, {RankIndex(1, v.size()), RankIndex(50, v.size()), RankIndex(99, v.size())});
  return {at[0], at[1], at[2]};
}

SpreadFigures RunSpreadFigures(const BlockModel& model, double stat_hz, char kind,
                               double reference_hz, const MonteCarloOptions& options) {
  bool poles = false;
  for (const ControlledSource& source : model.sources) poles = poles || source.tau > 0;
  const double passband_hz = kind == 'H' ? reference_hz * (poles ? 1e2 : 1e5) : reference_hz * 1e-5;
  const PartDraws draws(model, options);
  const std::size_t parts = model.nominal.size();
  TrialSolver reduced(model,
                      options.base_code ? TrialSolver::Code::kBase : TrialSolver::Code::kWidest);
  BlockSolver solver(model, SolveMode::kSections);
  Random random(options.seed);
  std::vector<std::vector<double>> values(L, model.nominal);
  std::vector<double> lanes(parts * L);
  SpreadFigures figures;
  figures.trials = std::max(options.trials, 0);
  figures.seed = options.seed;
  for (int first = 0; first < figures.trials; first += L) {
    const int count = std::min(L, figures.trials - first);
    // A last short group repeats its first trial, counted once.
    for (int l = 0; l < L; ++l) {
      if (l < count) draws.Draw(random, values[static_cast<std::size_t>(l)]);
      if (l >= count) values[static_cast<std::size_t>(l)] = values[0];
      for (std::size_t p = 0; p < parts; ++p) lanes[p * L + l] = values[l][p];
    }
    GroupFigures group;
    bool exact[L] = {};
    if (reduced.usable()) {
      reduced.Prepare(lanes.data());
      reduced.PreparePowers();
      reduced.Stable(options.w_scale, group.stable);
      ClosedFormResponse closed(reduced);
      Measure(closed, stat_hz, kind, reference_hz, passband_hz, group);
      for (int l = 0; l < L; ++l) exact[l] = reduced.exact(l);
    }
    if (!std::all_of(exact, exact + L, [](bool e) { return e; })) {
      GroupFigures full;
      for (int l = 0; l < L; ++l)
        full.stable[l] = solver.Stable(values[static_cast<std::size_t>(l)], options.w_scale);
      NodalResponse nodal(solver, values);
      Measure(nodal, stat_hz, kind, reference_hz, passband_hz, full);
      for (int l = 0; l < L; ++l) {
        if (exact[l]) continue;
        group.stable[l] = full.stable[l];
        group.stat_gain_db[l] = full.stat_gain_db[l];
        group.cutoff_hz[l] = full.cutoff_hz[l];
        group.peaking_db[l] = full.peaking_db[l];
      }
    }
    for (int l = 0; l < count; ++l) {
      if (!group.stable[l]) {
        ++figures.unstable;
        continue;
      }
      figures.stat_gain_db.push_back(group.stat_gain_db[l]);
      figures.cutoff_hz.push_back(group.cutoff_hz[l]);
      figures.peaking_db.push_back(group.peaking_db[l]);
      figures.cutoff_not_found += std::isnan(group.cutoff_hz[l]);
    }
  }
  figures.stat_gain = PercentilesOf(figures.stat_gain_db);
  figures.cutoff = PercentilesOf(figures.cutoff_hz);
  figures.peaking = PercentilesOf(figures.peaking_db);
  return figures;
}

}  // namespace morvane::sim
