#include "sim/trials/monte_carlo.h"

#include "sim/trials/spread_figures.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "sim/solve/block_solver.h"
#include "sim/solve/response_units.h"
#include "sim/trials/parallel_tasks.h"
#include "sim/trials/random.h"
#include "sim/trials/trial_solver.h"

namespace morvane::sim {

void Draw(const BlockModel& model, const MonteCarloOptions& options, Random& random,
          std::vector<double>& values) {
  PartDraws(model, options).Draw(random, values);
}

namespace {

struct Outcome {
  bool pass = true, stable = true;
  float first_power = NAN;  // |gain|^2 at the first window, when stable
};

// One trial in full: the cascade solved at each window, the stability test
// with the first.
Outcome FullTrial(BlockSolver& solver, const std::vector<Window>& windows,
                  const std::vector<double>& values, double w_scale) {
  Outcome outcome;
  for (std::size_t w = 0; w < windows.size(); ++w) {
    // Near the cut-off the systems are well conditioned: no refinement needed.
    double omega = kTwoPi * windows[w].frequency;
    if (!solver.Solve(Complex(0, omega), values, false)) {
      outcome.pass = false;
      break;
    }
    double db = Decibels(solver.gain());
    if (w == 0 && !solver.StableAfterSolve(values, omega, w_scale)) {
      outcome.stable = outcome.pass = false;
      break;
    }
    if (w == 0) outcome.first_power = static_cast<float>(std::norm(solver.gain()));
    if (!(db >= windows[w].low_db && db <= windows[w].high_db)) outcome.pass = false;
  }
  return outcome;
}

// A window's limits as squared gain magnitudes, with a margin inside which
// the decibels are worked out after all.
struct Limits {
  double low, high;
  explicit Limits(const Window& window)
      : low(std::pow(10.0, window.low_db / 10)), high(std::pow(10.0, window.high_db / 10)) {}
  bool Inside(Complex gain, const Window& window) const {
    const double margin = 1e-9;
    double size = gain.real() * gain.real() + gain.imag() * gain.imag();
    if (size > low * (1 + margin) && size < high * (1 - margin)) return true;
    if (size < low * (1 - margin) || size > high * (1 + margin)) return false;
    double db = Decibels(gain);
    return db >= window.low_db && db <= window.high_db;
  }
};

// TrialSolver::kLanes trials in closed form at once, with the same
// decisions as FullTrial; lanes the closed form cannot answer exactly are
// marked in `solver` for FullTrial to redo.
void ReducedTrials(TrialSolver& solver, const std::vector<Window>& windows,
                   const std::vector<Limits>& limits, const double* values, double w_scale,
                   bool capacitors_only, Outcome* outcomes) {
  constexpr int L = TrialSolver::kLanes;
  if (capacitors_only)
    solver.PrepareCapacitors(values);
  else
    solver.Prepare(values);
  bool stable[L], done[L] = {};
  Complex gain[L];
  for (std::size_t w = 0; w < windows.size(); ++w) {
    solver.Gain(kTwoPi * windows[w].frequency, gain);
    if (w == 0) solver.Stable(w_scale, stable);
    for (int l = 0; l < L; ++l) {
      if (done[l]) continue;
      if (w == 0 && !stable[l]) {
        outcomes[l].stable = outcomes[l].pass = false;
        done[l] = true;
        continue;
      }
      // The squared size, as the window test takes it: no root, no logarithm
      // per trial; the few percentiles asked for are turned into decibels.
      if (w == 0)
        outcomes[l].first_power =
            static_cast<float>(gain[l].real() * gain[l].real() + gain[l].imag() * gain[l].imag());
      if (!limits[w].Inside(gain[l], windows[w])) outcomes[l].pass = false;
    }
  }
}

}  // namespace

std::vector<PartDraws> DrawSets(const BlockModel& model, const MonteCarloOptions& options,
                                const MonteCarloOptions* variant) {
  std::vector<PartDraws> sets = {PartDraws(model, options)};
  if (variant) {
    MonteCarloOptions same_numbers = *variant;
    same_numbers.distribution = options.distribution;
    sets.emplace_back(model, same_numbers);
  }
  return sets;
}

// Whether the variant draws every part but the capacitors as the run does.
bool DiffersInCapacitorsAlone(const BlockModel& model, const MonteCarloOptions& options,
                              const MonteCarloOptions& variant) {
  const std::vector<PartDraws> sets = DrawSets(model, options, &variant);
  for (std::size_t p = 0; p < model.nominal.size(); ++p)
    if (!model.capacitor[p] && sets[0].tolerances()[p] != sets[1].tolerances()[p]) return false;
  return true;
}

// One yield run shared by its threads, with its variant if any; the trials
// are counted per chunk.
class YieldRun::State {
 public:
  State(const BlockModel& model, const std::vector<Window>& windows,
        const MonteCarloOptions& options, const MonteCarloOptions* variant)
      : model_(model),
        windows_(windows),
        limits_(windows.begin(), windows.end()),
        trials_(model, options, DrawSets(model, options, variant)),
        counts_(variant ? 2 : 1, Counts(static_cast<std::size_t>(trials_.chunks()))),
        variant_capacitors_only_(variant && DiffersInCapacitorsAlone(model, options, *variant)),
        gain_power_(static_cast<std::size_t>(std::max(options.trials, 0)), NAN),
        passes_(options.keep_passes ? static_cast<std::size_t>(std::max(options.trials, 0)) : 0) {}

  ChunkedTrials& trials() { return trials_; }
  const std::vector<float>& gain_power() const { return gain_power_; }
  const std::vector<std::uint8_t>& passes() const { return passes_; }

  // The totals of draw set `set`, chunk by chunk in trial order.
  YieldResult Result(std::size_t set) const {
    YieldResult result;
    result.trials = trials_.options().trials;
    const Counts& counts = counts_[set];
    for (int chunk = 0; chunk < trials_.chunks(); ++chunk) {
      result.passed += counts.passed[static_cast<std::size_t>(chunk)];
      result.unstable += counts.unstable[static_cast<std::size_t>(chunk)];
    }
    result.yield = result.trials > 0 ? static_cast<double>(result.passed) / result.trials : 0;
    WilsonInterval(result.passed, result.trials, result.low, result.high);
    return result;
  }
  bool has_variant() const { return counts_.size() > 1; }

  // A solver for one thread: its own BlockSolver and trial solver.
  ChunkedTrials::ChunkSolver Solver() {
    auto solver = std::make_shared<BlockSolver>(model_, SolveMode::kSections);
    auto reduced = std::make_shared<TrialSolver>(
        model_, trials_.options().base_code ? TrialSolver::Code::kBase : TrialSolver::Code::kWidest);
    return [this, solver, reduced](const DrawnChunk& drawn) { Solve(drawn, *solver, *reduced); };
  }

 private:
  struct Counts {
    explicit Counts(std::size_t chunks) : passed(chunks), unstable(chunks) {}
    std::vector<int> passed, unstable;  // per chunk, each written by the thread that solved it
  };

  void Solve(const DrawnChunk& drawn, BlockSolver& solver, TrialSolver& reduced) {
    constexpr int L = TrialSolver::kLanes;
    static_assert(L == kTrialLanes);
    const std::size_t parts = model_.nominal.size();
    const double w_scale = trials_.options().w_scale;
    std::vector<double> values(parts);
    const std::size_t sets = counts_.size();
    std::vector<int> passed(sets), unstable(sets);
    // Group by group, the variant's right after the run's own, whose
    // resistors' terms it shares where it differs in its capacitors alone.
    for (int group = 0; group * L < drawn.count; ++group)
      for (std::size_t set = 0; set < sets; ++set) {
        const double* lanes = drawn.Group(set, group, parts);
        Outcome outcomes[L];
        if (reduced.usable())
          ReducedTrials(reduced, windows_, limits_, lanes, w_scale,
                        set > 0 && variant_capacitors_only_, outcomes);
        for (int l = 0; l < L && group * L + l < drawn.count; ++l) {
          if (!reduced.usable() || !reduced.exact(l)) {
            for (std::size_t p = 0; p < parts; ++p) values[p] = lanes[p * L + l];
            outcomes[l] = FullTrial(solver, windows_, values, w_scale);
          }
          unstable[set] += !outcomes[l].stable;
          passed[set] += outcomes[l].pass;
          if (set == 0) {
            const auto trial = static_cast<std::size_t>(drawn.first + group * L + l);
            gain_power_[trial] = outcomes[l].first_power;
            if (!passes_.empty()) passes_[trial] = outcomes[l].pass;
          }
        }
      }
    for (std::size_t set = 0; set < sets; ++set) {
      counts_[set].passed[static_cast<std::size_t>(drawn.chunk)] = passed[set];
      counts_[set].unstable[static_cast<std::size_t>(drawn.chunk)] = unstable[set];
    }
  }

  const BlockModel& model_;
  const std::vector<Window>& windows_;
  const std::vector<Limits> limits_;
  ChunkedTrials trials_;
  std::vector<Counts> counts_;     // per draw set: the run's, then the variant's
  const bool variant_capacitors_only_;  // the variant draws only capacitors otherwise
  std::vector<float> gain_power_;  // per trial, written by the thread of its chunk
  std::vector<std::uint8_t> passes_;  // per trial when kept, likewise
};

YieldRun::YieldRun(const BlockModel& model, const std::vector<Window>& windows,
                   const MonteCarloOptions& options, const MonteCarloOptions* variant)
    : state_(std::make_unique<State>(model, windows, options, variant)) {}

YieldRun::~YieldRun() = default;

int YieldRun::threads() const { return state_->trials().threads(); }

void YieldRun::Work(const Progress& progress) {
  state_->trials().Work([this] { return state_->Solver(); }, progress);
}

void YieldRun::Stop() { state_->trials().Stop(); }

YieldResult YieldRun::Result() const {
  state_->trials().RethrowFailure();
  YieldResult result = state_->Result(0);
  result.gain_power = state_->gain_power();
  result.passes = state_->passes();
  return result;
}

YieldResult YieldRun::VariantResult() const {
  state_->trials().RethrowFailure();
  if (!state_->has_variant()) throw std::logic_error("the yield run has no variant");
  return state_->Result(1);
}

std::vector<double> StatGainsDb(const YieldResult& result) {
  std::vector<double> db;
  db.reserve(result.gain_power.size());
  for (float power : result.gain_power) db.push_back(10 * std::log10(static_cast<double>(power)));
  return db;
}

void WilsonInterval(int passed, int trials, double& low, double& high) {
  if (trials <= 0) {
    low = 0, high = 1;
    return;
  }
  const double z = 1.959963984540054;
  double n = trials, p = passed / n;
  double centre = (p + z * z / (2 * n)) / (1 + z * z / n);
  double half = z / (1 + z * z / n) * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n));
  low = std::max(0.0, centre - half);
  high = std::min(1.0, centre + half);
}

YieldResult RunYield(const BlockModel& model, const std::vector<Window>& windows,
                     const MonteCarloOptions& options, const Progress& progress) {
  YieldRun run(model, windows, options);
  const int threads = run.threads();
  RunTasks(threads, threads, [&](int task) { run.Work(task == 0 ? progress : nullptr); });
  if (progress) progress(options.trials, options.trials);
  return run.Result();
}

namespace {

// One trial's gain in dB at each frequency by the nodal solver, refined;
// false when the trial is unstable.
bool FullSpreadTrial(BlockSolver& solver, const std::vector<double>& values,
                     const std::vector<double>& frequencies, double w_scale, double* db) {
  if (!solver.Stable(values, w_scale)) return false;
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    const bool solved = solver.Solve(Complex(0, kTwoPi * frequencies[i]), values, true);
    db[i] = solved ? Decibels(solver.gain()) : NAN;
  }
  return true;
}

}  // namespace

SpreadGains RunSpreadGains(const BlockModel& model, const std::vector<double>& frequencies,
                           const MonteCarloOptions& options, const Progress& progress) {
  constexpr int L = TrialSolver::kLanes;
  BlockSolver solver(model, SolveMode::kSections);
  const PartDraws draws(model, options);
  TrialSolver reduced(model,
                      options.base_code ? TrialSolver::Code::kBase : TrialSolver::Code::kWidest);
  Random random(options.seed);
  const std::size_t parts = model.nominal.size(), points = frequencies.size();
  std::vector<double> values = model.nominal, lanes(parts * L);
  // Per lane, its gains at every frequency, until the lane is known stable.
  std::vector<double> db(points * L);
  SpreadGains gains;
  gains.trials = options.trials;
  gains.db.resize(points);
  // The trials in groups of L, drawn one after another as one at a time
  // would draw them; the closed form solves a group side by side where the
  // block has it, and the nodal solver any trial it cannot answer exactly.
  for (int first = 0; first < options.trials; first += L) {
    if (progress && first % 64 == 0) progress(first, options.trials);
    const int count = std::min(L, options.trials - first);
    for (int l = 0; l < L; ++l) {
      if (l < count)
        draws.Draw(random, values);
      else
        values = model.nominal;
      for (std::size_t p = 0; p < parts; ++p) lanes[p * L + static_cast<std::size_t>(l)] = values[p];
    }
    bool stable[L] = {};
    if (reduced.usable()) {
      reduced.Prepare(lanes.data());
      reduced.Stable(options.w_scale, stable);
      Complex gain[L];
      for (std::size_t i = 0; i < points; ++i) {
        reduced.Gain(kTwoPi * frequencies[i], gain);
        for (int l = 0; l < L; ++l) db[static_cast<std::size_t>(l) * points + i] = Decibels(gain[l]);
      }
    }
    for (int l = 0; l < count; ++l) {
      double* lane_db = db.data() + static_cast<std::size_t>(l) * points;
      if (!reduced.usable() || !reduced.exact(l)) {
        for (std::size_t p = 0; p < parts; ++p) values[p] = lanes[p * L + static_cast<std::size_t>(l)];
        stable[l] = FullSpreadTrial(solver, values, frequencies, options.w_scale, lane_db);
      }
      if (!stable[l]) {
        ++gains.unstable;
        continue;
      }
      for (std::size_t i = 0; i < points; ++i) gains.db[i].push_back(lane_db[i]);
    }
  }
  if (progress) progress(options.trials, options.trials);
  return gains;
}

Spread RunSpread(const BlockModel& model, const std::vector<double>& frequencies,
                 const MonteCarloOptions& options, const Progress& progress) {
  SpreadGains gains = RunSpreadGains(model, frequencies, options, progress);
  Spread spread;
  spread.trials = gains.trials;
  spread.unstable = gains.unstable;
  for (std::vector<double>& db : gains.db) {
    spread.low_db.push_back(Percentile(db, 1));
    spread.high_db.push_back(Percentile(std::move(db), 99));
  }
  return spread;
}

}  // namespace morvane::sim
