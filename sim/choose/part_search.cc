#include "sim/choose/part_search.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <queue>

#include "sim/read/errors.h"
#include "sim/read/text_util.h"
#include "sim/trials/random.h"

namespace morvane::sim {
namespace {

// Choices kept per stage: the combinations of n stages stay near 20000.
int ChoicesPerStage(std::size_t stages) {
  int keep =
      static_cast<int>(std::floor(std::pow(20000.0, 1.0 / static_cast<double>(stages)) + 1e-9));
  return std::clamp(keep, 4, 48);
}

// Combinations counted trial by trial after the estimate has ranked them.
constexpr int kCountedCombinations = 256;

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

double NormalBelow(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

std::string Signed(double relative) {
  std::string text = ShortText(relative * 100, 3);
  return (relative >= 0 ? "+" : "") + text + " %";
}

[[noreturn]] void NoChoice(const Block& block, std::size_t stage, const StageSearch& search,
                           const StageMiss& miss, const std::string& file_name) {
  const PartRanges& range = search.ranges;
  std::string message = "block " + block.name + ", " + block.stages[stage].title +
                        ": no choice of standard values in range (resistors " +
                        RangeText(range.r_low, range.r_high, "ohm");
  if (!search.keep_capacitors)
    message += ", capacitors " + RangeText(range.c_low, range.c_high, "F");
  message +=
      ") keeps f0, Q and gain within " + ShortText(search.bound * 100, 3) + " % of the exact stage";
  if (!miss.why.empty()) message += ": " + miss.why;
  if (miss.found) {
    const StageChoice& near = miss.nearest;
    message += "; nearest miss R1=" + near.r1.text + " R2=" + near.r2.text + " C1=" + near.c1.text +
               "nF C2=" + near.c2.text + "nF";
    if (!near.values.unity) message += " R3=" + near.r3.text + " R4=" + near.r4.text;
    message += ": f0 " + Signed(near.f0_error) + ", Q " + Signed(near.q_error) + ", gain " +
               Signed(near.gain_error);
    if (!near.in_range) message += ", outside the range";
  }
  message += search.keep_capacitors
                 ? " (widen the range with --r-min and --r-max, let the capacitors be chosen "
                   "without --keep-capacitors, or allow more with --stage-error)"
                 : " (widen the range with --r-min, --r-max, --c-min, --c-max, or allow more with "
                   "--stage-error)";
  throw CircuitError(file_name, block.stages[stage].line, message);
}

struct Ranked {
  double estimate;
  long long index;
  bool operator<(const Ranked& other) const {
    // The heap keeps the worst on top; an earlier combination wins a tie.
    return estimate != other.estimate ? estimate > other.estimate : index < other.index;
  }
};

// Every stage's faithful choices, each with its gains over the search's trials.
struct Candidates {
  std::vector<std::vector<StageChoice>> choices;  // [stage][choice]
  std::vector<std::vector<TrialGains>> gains;     // [stage][choice], as the choices
};

// The search's own trials: a number per part and trial, as the yield run draws them.
std::vector<double> SearchDraws(const BlockSearch& search, std::size_t parts) {
  std::vector<double> draws(static_cast<std::size_t>(search.trials) * parts);
  Random random(search.seed);
  for (double& u : draws) u = random.Symmetric();
  return draws;
}

// Each stage's faithful choices in range, weighed over the search's trials;
// a stage without one ends the search, named with its nearest miss.
Candidates WeighCandidates(const Block& block, const std::vector<StageRoles>& roles,
                           const std::vector<StageTarget>& targets, const BlockSearch& search,
                           const std::string& file_name) {
  const std::size_t stages = roles.size(), parts = block.parts.size();
  std::vector<double> file_values;
  for (const Part& part : block.parts) file_values.push_back(part.value);
  const std::vector<double> draws = SearchDraws(search, parts);
  Candidates candidates;
  candidates.choices.resize(stages);
  candidates.gains.resize(stages);
  const int keep = ChoicesPerStage(stages);
  for (std::size_t s = 0; s < stages; ++s) {
    StageMiss miss;
    std::vector<StageChoice>& choices = candidates.choices[s];
    choices = StageCandidates(roles[s], ValuesOf(roles[s], file_values), targets[s], search.stage,
                              keep, miss);
    if (choices.empty()) NoChoice(block, s, search.stage, miss, file_name);
    for (const StageChoice& choice : choices)
      candidates.gains[s].push_back(
          GainsOverTrials(roles[s], choice, draws, parts, search, targets[s].high_pass));
  }
  return candidates;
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

// The combinations of the best estimate, kCountedCombinations at most, in
// the order of their index.
std::vector<long long> BestEstimated(const Candidates& candidates, long long combinations,
                                     const BlockSearch& search) {
  std::priority_queue<Ranked> best;
  std::vector<std::size_t> pick(candidates.choices.size(), 0);
  for (long long index = 0; index < combinations; ++index) {
    PickCombination(index, candidates, pick);
    best.push({EstimatedYield(candidates, pick, search), index});
    if (best.size() > static_cast<std::size_t>(kCountedCombinations)) best.pop();
  }
  std::vector<long long> counted;
  while (!best.empty()) {
    counted.push_back(best.top().index);
    best.pop();
  }
  std::sort(counted.begin(), counted.end());
  return counted;
}

// The search's trials on which the block's gain is inside every window.
int TrialsInside(const Candidates& candidates, const std::vector<std::size_t>& pick,
                 const BlockSearch& search) {
  const std::size_t stages = pick.size(), windows = search.windows.size(),
                    trials = static_cast<std::size_t>(search.trials);
  int passed = 0;
  for (std::size_t t = 0; t < trials; ++t) {
    bool inside = true;
    for (std::size_t w = 0; w < windows && inside; ++w) {
      double db = 0;
      for (std::size_t s = 0; s < stages; ++s)
        db += candidates.gains[s][pick[s]].db[t * windows + w];
      inside = db >= search.windows[w].low_db && db <= search.windows[w].high_db;  // false for NaN
    }
    passed += inside;
  }
  return passed;
}

struct Counted {
  long long index = -1;
  int passed = -1;
};

// Of the counted combinations, the one with the most trials inside; of
// equals, the one nearest the exact stages.
Counted BestCounted(const Candidates& candidates, const std::vector<long long>& counted,
                    const BlockSearch& search) {
  Counted chosen;
  double chosen_score = 0;
  std::vector<std::size_t> pick(candidates.choices.size(), 0);
  for (long long index : counted) {
    PickCombination(index, candidates, pick);
    const int passed = TrialsInside(candidates, pick, search);
    double score = 0;
    for (std::size_t s = 0; s < pick.size(); ++s) score += candidates.choices[s][pick[s]].score;
    if (passed > chosen.passed || (passed == chosen.passed && score < chosen_score)) {
      chosen = {index, passed};
      chosen_score = score;
    }
  }
  return chosen;
}

}  // namespace

BlockChoice ChooseBlockParts(const Block& block, const std::vector<StageRoles>& roles,
                             const std::vector<StageTarget>& targets, const BlockSearch& search,
                             const std::string& file_name) {
  const Candidates candidates = WeighCandidates(block, roles, targets, search, file_name);
  BlockChoice result;
  for (const auto& stage : candidates.choices)
    result.candidates.push_back(static_cast<int>(stage.size()));
  // Every combination's yield is first estimated, and the best are then
  // counted trial by trial.
  result.combinations = CombinationCount(candidates);
  const std::vector<long long> counted = BestEstimated(candidates, result.combinations, search);
  result.counted = static_cast<int>(counted.size());
  const Counted chosen = BestCounted(candidates, counted, search);
  std::vector<std::size_t> pick(candidates.choices.size(), 0);
  PickCombination(chosen.index, candidates, pick);
  for (std::size_t s = 0; s < pick.size(); ++s)
    result.stages.push_back(candidates.choices[s][pick[s]]);
  result.search_passed = chosen.passed;
  return result;
}

}  // namespace morvane::sim
