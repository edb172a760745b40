#include "sim/choose/part_search.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <queue>

#include "sim/trials/paired_test.h"
#include "sim/trials/part_draws.h"
#include "sim/trials/random.h"

namespace morvane::sim {
namespace {

// Choices kept per stage: the combinations of n stages stay near 20000.
int ChoicesPerStage(std::size_t stages) {
  // Three stages keep 27 each, 19683 combinations; two stages are cut from 141 to 48. The lower
  // limit of 4 wins over the target from eight stages on, where 4^8 is already 65536. The 1e-9
  // stops a root that should be whole from being floored one too low.
  int keep =
      static_cast<int>(std::floor(std::pow(20000.0, 1.0 / static_cast<double>(stages)) + 1e-9));
  return std::clamp(keep, 4, 48);
}

// Combinations counted trial by trial after the estimate has ranked them,
// and after their nearness to the exact block has.
constexpr int kCountedByEstimate = 256;
constexpr int kCountedByNearness = 64;

// One E12 step, the impedance levels a designer would call the same.
const double kImpedanceStep = std::log10(std::pow(10.0, 1.0 / 12));

// One stage choice over the search's trials: its gain in dB at each window
// (NaN where the trial's stage is unstable), with the mean and variance of
// the stable ones.
struct TrialGains {
  std::vector<float> db;  // [trial * windows + window]
  std::vector<double> mean, variance;
  double stable = 1;  // share of stable trials
};

TrialGains GainsOverTrials(const StageRoles& roles, const StageChoice& choice,
                           const std::vector<double>& draws, std::size_t parts,
                           const BlockSearch& search, bool high_pass) {
  const std::size_t windows = search.windows.size(),
                    trials = static_cast<std::size_t>(search.trials);
  TrialGains gains;
  gains.db.resize(trials * windows);
  gains.mean.assign(windows, 0);
  gains.variance.assign(windows, 0);
  std::vector<double> sum(windows, 0), square(windows, 0);
  std::size_t stable = 0;
  auto drawn = [&](int part, double nominal, std::size_t trial) {
    double tolerance = search.part_tolerance[static_cast<std::size_t>(part)];
    return nominal * (1 + tolerance * draws[trial * parts + static_cast<std::size_t>(part)]);
  };
  for (std::size_t t = 0; t < trials; ++t) {
    SallenKeyValues v = choice.values;
    v.r1 = drawn(roles.r1, v.r1, t);
    v.r2 = drawn(roles.r2, v.r2, t);
    v.c1 = drawn(roles.c1, v.c1, t);
    v.c2 = drawn(roles.c2, v.c2, t);
    if (!v.unity) {
      v.r3 = drawn(roles.r3, v.r3, t);
      v.r4 = drawn(roles.r4, v.r4, t);
    }
    Quadratic h = StageResponse(v, high_pass);
    bool ok = h.b > 0;
    for (std::size_t w = 0; w < windows; ++w) {
      double db = ok ? h.GainDb(search.windows[w].frequency) : NAN;
      gains.db[t * windows + w] = static_cast<float>(db);
      if (ok) {
        sum[w] += db;
        square[w] += db * db;
      }
    }
    stable += ok;
  }
  gains.stable = trials ? static_cast<double>(stable) / static_cast<double>(trials) : 0;
  for (std::size_t w = 0; w < windows && stable > 0; ++w) {
    gains.mean[w] = sum[w] / static_cast<double>(stable);
    gains.variance[w] =
        std::max(0.0, square[w] / static_cast<double>(stable) - gains.mean[w] * gains.mean[w]);
  }
  return gains;
}

// Share of a standard normal distribution below x: 0.5 at 0, about 0.841 at 1.
double NormalBelow(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

struct Ranked {
  double key;
  long long index;
  bool operator<(const Ranked& other) const {
    // The heap keeps the worst (the largest key) on top; an earlier
    // combination wins a tie.
    return key != other.key ? key < other.key : index < other.index;
  }
};

// Every stage's faithful choices, each with its gains over the search's trials.
struct Candidates {
  std::vector<std::vector<StageChoice>> choices;  // [stage][choice]
  std::vector<std::vector<TrialGains>> gains;     // [stage][choice], as the choices
};

// The search's own trials: a relative deviation per part and trial, spread
// as the yield run spreads them (uniform, or the maker's cut normal).
std::vector<double> SearchDraws(const BlockSearch& search, std::size_t parts) {
  std::vector<double> draws(static_cast<std::size_t>(search.trials) * parts);
  Random random(search.seed);
  const bool normal = search.distribution == Distribution::kNormal;
  for (double& u : draws) {
    u = random.Symmetric();
    if (normal) u = TruncatedNormalQuantile(u) / 3;
  }
  return draws;
}

// Each stage's faithful choices within the rules, weighed over the search's
// trials; false, with the stage and its nearest miss, where a stage has none.
bool WeighCandidates(const Block& block, const std::vector<StageRoles>& roles,
                     const std::vector<StageTarget>& targets, const BlockSearch& search,
                     Candidates& candidates, BlockChoice& result) {
  const std::size_t stages = roles.size(), parts = block.parts.size();
  std::vector<double> file_values;
  for (const Part& part : block.parts) file_values.push_back(part.value);
  candidates.choices.resize(stages);
  candidates.gains.resize(stages);
  const int keep = ChoicesPerStage(stages);
  for (std::size_t s = 0; s < stages; ++s) {
    StageMiss miss;
    candidates.choices[s] = StageCandidates(roles[s], ValuesOf(roles[s], file_values), targets[s],
                                            search.stage, keep, miss);
    if (candidates.choices[s].empty()) {
      result.missing_stage = s;
      result.miss = miss;
      return false;
    }
  }
  const std::vector<double> draws = SearchDraws(search, parts);
  for (std::size_t s = 0; s < stages; ++s)
    for (const StageChoice& choice : candidates.choices[s])
      candidates.gains[s].push_back(
          GainsOverTrials(roles[s], choice, draws, parts, search, targets[s].high_pass));
  return true;
}

long long CombinationCount(const Candidates& candidates) {
  long long combinations = 1;
  for (const auto& stage : candidates.choices) combinations *= static_cast<long long>(stage.size());
  return combinations;
}

// The combination numbered `index`, one choice per stage: a mixed-radix
// number whose digit for the last stage turns fastest.
void PickCombination(long long index, const Candidates& candidates,
                     std::vector<std::size_t>& pick) {
  for (std::size_t s = candidates.choices.size(); s-- > 0;) {
    const auto radix = static_cast<long long>(candidates.choices[s].size());
    pick[s] = static_cast<std::size_t>(index % radix);
    index /= radix;
  }
}

// The block's gain in dB is the sum of its stages': its chance to fall in
// each window, from the stages' means and variances taken as a normal spread.
double EstimatedYield(const Candidates& candidates, const std::vector<std::size_t>& pick,
                      const BlockSearch& search) {
  const std::size_t stages = pick.size();
  double estimate = 1;
  for (std::size_t w = 0; w < search.windows.size(); ++w) {
    double mean = 0, variance = 0;
    for (std::size_t s = 0; s < stages; ++s) {
      mean += candidates.gains[s][pick[s]].mean[w];
      variance += candidates.gains[s][pick[s]].variance[w];
    }
    double spread = std::sqrt(variance) + 1e-12;
    const Window& window = search.windows[w];
    estimate *= NormalBelow((window.high_db - mean) / spread) -
                NormalBelow((window.low_db - mean) / spread);
  }
  for (std::size_t s = 0; s < stages; ++s) estimate *= candidates.gains[s][pick[s]].stable;
  return estimate;
}

// How near the exact block a combination is; the block's gain in dB is the
// sum of its stages', and so is its deviation from the exact block's.
Nearness NearnessOf(const Candidates& candidates, const std::vector<std::size_t>& pick) {
  Nearness nearness;
  const std::size_t points = candidates.choices[0][pick[0]].deviation_db.size();
  for (std::size_t i = 0; i < points; ++i) {
    double sum = 0;
    for (std::size_t s = 0; s < pick.size(); ++s)
      sum += candidates.choices[s][pick[s]].deviation_db[i];
    nearness.sweep_db = std::max(nearness.sweep_db, std::fabs(sum));
  }
  for (std::size_t s = 0; s < pick.size(); ++s) {
    const StageChoice& choice = candidates.choices[s][pick[s]];
    nearness.impedance = std::max(nearness.impedance, choice.impedance);
    if (choice.balance_ratio > 0)
      nearness.balance = std::max(nearness.balance, std::fabs(std::log(choice.balance_ratio)));
  }
  return nearness;
}

// The key the nearness is ranked by before counting: the sweep in steps of
// `step` dB, then the impedance in E12 steps, then the balance.
double NearnessKey(const Nearness& n, double step) {
  return std::floor(n.sweep_db / step) * 1e6 + std::floor(n.impedance / kImpedanceStep) * 1e2 +
         std::min(n.balance, 99.0);
}

// The combinations counted trial by trial: those of the best estimated
// yield and those nearest the exact block, each once, in index order.
std::vector<long long> CombinationsToCount(const Candidates& candidates, long long combinations,
                                           const BlockSearch& search) {
  std::priority_queue<Ranked> by_estimate, by_nearness;
  std::vector<std::size_t> pick(candidates.choices.size(), 0);
  const double step = search.stage.bound.sweep_db / 10;
  for (long long index = 0; index < combinations; ++index) {
    PickCombination(index, candidates, pick);
    by_estimate.push({-EstimatedYield(candidates, pick, search), index});
    if (by_estimate.size() > static_cast<std::size_t>(kCountedByEstimate)) by_estimate.pop();
    by_nearness.push({NearnessKey(NearnessOf(candidates, pick), step), index});
    if (by_nearness.size() > static_cast<std::size_t>(kCountedByNearness)) by_nearness.pop();
  }
  std::vector<long long> counted;
  for (auto* heap : {&by_estimate, &by_nearness})
    for (; !heap->empty(); heap->pop()) counted.push_back(heap->top().index);
  std::sort(counted.begin(), counted.end());
  counted.erase(std::unique(counted.begin(), counted.end()), counted.end());
  return counted;
}

// Per trial of the search, whether the block's gain is inside every window.
std::vector<std::uint8_t> TrialsInside(const Candidates& candidates,
                                       const std::vector<std::size_t>& pick,
                                       const BlockSearch& search) {
  const std::size_t stages = pick.size(), windows = search.windows.size(),
                    trials = static_cast<std::size_t>(search.trials);
  std::vector<std::uint8_t> inside(trials, 0);
  for (std::size_t t = 0; t < trials; ++t) {
    bool in = true;
    for (std::size_t w = 0; w < windows && in; ++w) {
      double db = 0;
      for (std::size_t s = 0; s < stages; ++s)
        db += candidates.gains[s][pick[s]].db[t * windows + w];
      in = db >= search.windows[w].low_db && db <= search.windows[w].high_db;  // false for NaN
    }
    inside[t] = in;
  }
  return inside;
}

struct Counted {
  long long index = -1;
  int passed = 0;
  Nearness nearness;
  std::vector<std::uint8_t> inside;
};

// Of the counted combinations whose count does not differ from the best's
// beyond chance, the one nearest the exact block: over the sweep (within a
// tenth of a stage's bound), then in impedance level (within one E12 step),
// then in balance; then the most passes, then the first.
std::size_t Nearest(const std::vector<const Counted*>& even, double sweep_step) {
  double least_sweep = INFINITY, least_impedance = INFINITY;
  for (const Counted* c : even) least_sweep = std::min(least_sweep, c->nearness.sweep_db);
  auto near_sweep = [&](const Counted& c) {
    return c.nearness.sweep_db <= least_sweep + sweep_step;
  };
  for (const Counted* c : even)
    if (near_sweep(*c)) least_impedance = std::min(least_impedance, c->nearness.impedance);
  auto near_impedance = [&](const Counted& c) {
    return near_sweep(c) && c.nearness.impedance <= least_impedance + kImpedanceStep;
  };
  std::size_t chosen = even.size();
  for (std::size_t i = 0; i < even.size(); ++i) {
    if (!near_impedance(*even[i])) continue;
    if (chosen == even.size()) {
      chosen = i;
      continue;
    }
    const Counted& a = *even[i];
    const Counted& b = *even[chosen];
    if (a.nearness.balance != b.nearness.balance ? a.nearness.balance < b.nearness.balance
                                                 : a.passed > b.passed)
      chosen = i;
  }
  return chosen;
}

// The pick among the counted combinations that keep within a noise margin.
struct Pick {
  bool found = false;
  std::size_t chosen = 0, best = 0;  // in the counted
  int even = 0;
  int passed_over = 0;  // louder than the margin, of those looked at
};

// Each counted combination's noise rise, worked out once and only where the
// pick looks at it.
class NoiseRises {
 public:
  NoiseRises(const std::vector<Counted>& counted, const BlockSearch& search,
             const std::function<std::vector<StageChoice>(long long)>& stages_of)
      : counted_(counted), search_(search), stages_of_(stages_of), rise_(counted.size(), NAN),
        known_(counted.size(), false) {}
  bool weighed() const { return static_cast<bool>(search_.noise_rise_db); }
  double Rise(std::size_t i) {
    if (!weighed()) return NAN;
    if (!known_[i]) {
      rise_[i] = search_.noise_rise_db(stages_of_(counted_[i].index));
      known_[i] = true;
    }
    return rise_[i];
  }
  bool Within(std::size_t i, double margin) { return !weighed() || Rise(i) <= margin; }

 private:
  const std::vector<Counted>& counted_;
  const BlockSearch& search_;
  std::function<std::vector<StageChoice>(long long)> stages_of_;
  std::vector<double> rise_;
  std::vector<bool> known_;
};

// The best of the combinations within the margin is the one of most passes
// (the first of a tie); of those within it whose count does not differ
// from the best's beyond chance, the nearest the exact block is taken.
Pick PickWithin(const std::vector<Counted>& counted, NoiseRises& noise, double margin,
                double sweep_step) {
  Pick pick;
  std::vector<std::size_t> by_passes(counted.size());
  std::iota(by_passes.begin(), by_passes.end(), 0);
  std::stable_sort(by_passes.begin(), by_passes.end(), [&](std::size_t a, std::size_t b) {
    return counted[a].passed > counted[b].passed;
  });
  std::vector<bool> louder(counted.size(), false);
  auto within = [&](std::size_t i) {
    if (louder[i]) return false;
    if (noise.Within(i, margin)) return true;
    louder[i] = true;
    ++pick.passed_over;
    return false;
  };
  auto best = std::find_if(by_passes.begin(), by_passes.end(), within);
  if (best == by_passes.end()) return pick;
  pick.best = *best;
  std::vector<std::size_t> even;
  for (std::size_t i = 0; i < counted.size(); ++i)
    if (!louder[i] && ComparePaired(counted[pick.best].inside, counted[i].inside).Even())
      even.push_back(i);
  pick.even = static_cast<int>(even.size());
  while (!even.empty()) {
    std::vector<const Counted*> view;
    for (std::size_t i : even) view.push_back(&counted[i]);
    const std::size_t nearest = Nearest(view, sweep_step);
    if (within(even[nearest])) {
      pick.found = true;
      pick.chosen = even[nearest];
      return pick;
    }
    even.erase(even.begin() + static_cast<std::ptrdiff_t>(nearest));
  }
  // The best itself is within the margin and even with itself.
  return pick;
}

// The least margin, rounded up to 0.1 dB, that some counted combination
// keeps; NaN where none has a noise figure.
double LeastMargin(const std::vector<Counted>& counted, NoiseRises& noise) {
  double least = INFINITY;
  for (std::size_t i = 0; i < counted.size(); ++i)
    if (noise.Rise(i) < least) least = noise.Rise(i);
  if (!std::isfinite(least)) return NAN;
  double margin = std::max(0.0, std::ceil(least * 10 - 1e-9) / 10);
  while (margin < least) margin += 0.1;
  return margin;
}

}  // namespace

BlockChoice ChooseBlockParts(const Block& block, const std::vector<StageRoles>& roles,
                             const std::vector<StageTarget>& targets, const BlockSearch& search) {
  BlockChoice result;
  Candidates candidates;
  if (!WeighCandidates(block, roles, targets, search, candidates, result)) return result;
  result.found = true;
  for (const auto& stage : candidates.choices)
    result.candidates.push_back(static_cast<int>(stage.size()));
  // Every combination's yield is first estimated, and the best are then
  // counted trial by trial.
  result.combinations = CombinationCount(candidates);
  const std::vector<long long> to_count =
      CombinationsToCount(candidates, result.combinations, search);
  result.counted = static_cast<int>(to_count.size());
  std::vector<Counted> counted;
  std::vector<std::size_t> pick(candidates.choices.size(), 0);
  for (long long index : to_count) {
    PickCombination(index, candidates, pick);
    Counted c;
    c.index = index;
    c.inside = TrialsInside(candidates, pick, search);
    c.passed = static_cast<int>(std::count(c.inside.begin(), c.inside.end(), 1));
    c.nearness = NearnessOf(candidates, pick);
    counted.push_back(std::move(c));
  }
  auto stages_of = [&](long long index) {
    PickCombination(index, candidates, pick);
    std::vector<StageChoice> stages;
    for (std::size_t s = 0; s < pick.size(); ++s) stages.push_back(candidates.choices[s][pick[s]]);
    return stages;
  };
  NoiseRises noise(counted, search, stages_of);
  const double sweep_step = search.stage.bound.sweep_db / 10;
  const Pick within = PickWithin(counted, noise, search.noise_margin_db, sweep_step);
  result.noise_passed_over = within.passed_over;
  if (!within.found) {
    // Not one counted combination is quiet enough: the block keeps its
    // parts, and the report says what a wider margin would give.
    result.found = false;
    result.noise_limited = true;
    result.relaxed_margin_db = LeastMargin(counted, noise);
    if (std::isfinite(result.relaxed_margin_db)) {
      const Pick relaxed = PickWithin(counted, noise, result.relaxed_margin_db, sweep_step);
      if (relaxed.found) {
        result.relaxed_stages = stages_of(counted[relaxed.chosen].index);
        result.relaxed_passed = counted[relaxed.chosen].passed;
        result.relaxed_rise_db = noise.Rise(relaxed.chosen);
      }
    }
    return result;
  }
  const Counted& best = counted[within.best];
  const Counted& chosen = counted[within.chosen];
  result.even = within.even;
  result.best_passed = best.passed;
  result.stages = stages_of(chosen.index);
  if (chosen.index != best.index) result.best_stages = stages_of(best.index);
  result.search_passed = chosen.passed;
  result.nearness = chosen.nearness;
  result.noise_rise_db = noise.Rise(within.chosen);
  return result;
}

}  // namespace morvane::sim
