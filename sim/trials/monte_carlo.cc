#include "sim/trials/monte_carlo.h"

#include "sim/trials/spread_figures.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "sim/solve/block_solver.h"
#include "sim/solve/response_units.h"
#include "sim/trials/parallel_tasks.h"
#include "sim/trials/random.h"
#include "sim/trials/trial_solver.h"

namespace morvane::sim {

void Draw(const BlockModel& model, const MonteCarloOptions& options, Random& random,
          std::vector<double>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    // A draw for every part keeps the sequence the same whatever is varied.
    double u = random.Symmetric();
    bool varied = model.tolerance[i] > 0 && (!options.resistors_only || model.resistor[i]);
    values[i] = varied ? model.nominal[i] * (1 + model.tolerance[i] * u) : model.nominal[i];
  }
}

namespace {

// Draw, worked out once per run: the tolerance each part is drawn within,
// 0 for a part held at its nominal value.
std::vector<double> UsedTolerances(const BlockModel& model, const MonteCarloOptions& options) {
  std::vector<double> used(model.nominal.size(), 0);
  for (std::size_t i = 0; i < used.size(); ++i)
    if (model.tolerance[i] > 0 && (!options.resistors_only || model.resistor[i]))
      used[i] = model.tolerance[i];
  return used;
}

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
                   Outcome* outcomes) {
  constexpr int L = TrialSolver::kLanes;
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

// Trials are taken a chunk at a time, a whole number of lane groups each
// where the chunk allows; a last short group is padded.
static_assert(kYieldChunkTrials % TrialSolver::kLanes == 0);
// Below this the threads would cost more to start than they save.
constexpr int kFewestTrialsForThreads = 4 * kYieldChunkTrials;

}  // namespace

int YieldChunkTrials(std::size_t parts) {
  if (parts * kYieldChunkTrials <= kYieldChunkValues) return kYieldChunkTrials;
  // A whole number of pairs, fixed by the part count alone: where the
  // chunks end decides which stream each trial draws from.
  const int pairs = 2;
  return std::max(pairs, static_cast<int>(kYieldChunkValues / parts) / pairs * pairs);
}

// One yield run shared by its threads. Each chunk draws from its own stream
// of the seed, so a trial gets the same numbers whichever thread takes its
// chunk and when; the trials are counted per chunk.
class YieldRun::State {
 public:
  State(const BlockModel& model, const std::vector<Window>& windows,
        const MonteCarloOptions& options)
      : model_(model),
        windows_(windows),
        limits_(windows.begin(), windows.end()),
        options_(options),
        used_(UsedTolerances(model, options)),
        chunk_trials_(YieldChunkTrials(model.nominal.size())),
        chunks_((options.trials + chunk_trials_ - 1) / chunk_trials_),
        passed_(static_cast<std::size_t>(chunks_)),
        unstable_(static_cast<std::size_t>(chunks_)),
        gain_power_(static_cast<std::size_t>(std::max(options.trials, 0)), NAN),
        passes_(options.keep_passes ? static_cast<std::size_t>(std::max(options.trials, 0)) : 0) {}

  int chunks() const { return chunks_; }
  const MonteCarloOptions& options() const { return options_; }

  // Takes chunks until none is left, Stop, or a failure in any thread; the
  // failure is kept, the first one met.
  void Work(const Progress& progress) {
    try {
      Solve(progress);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      stopped_ = true;
    }
  }

  void Stop() { stopped_ = true; }

  void RethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

  const std::vector<float>& gain_power() const { return gain_power_; }
  const std::vector<std::uint8_t>& passes() const { return passes_; }

  // The totals, chunk by chunk in trial order.
  void Count(int& passed, int& unstable) const {
    passed = unstable = 0;
    for (int chunk = 0; chunk < chunks_; ++chunk) {
      passed += passed_[static_cast<std::size_t>(chunk)];
      unstable += unstable_[static_cast<std::size_t>(chunk)];
    }
  }

 private:
  void Solve(const Progress& progress) {
    constexpr int L = TrialSolver::kLanes;
    BlockSolver solver(model_, SolveMode::kSections);
    TrialSolver reduced(model_,
                        options_.base_code ? TrialSolver::Code::kBase : TrialSolver::Code::kWidest);
    const std::size_t parts = model_.nominal.size();
    const std::size_t padded = static_cast<std::size_t>((chunk_trials_ + L - 1) / L * L);
    std::vector<double> values = model_.nominal, lanes(parts * padded);
    for (int chunk = DrawNext(lanes); chunk >= 0; chunk = DrawNext(lanes)) {
      const int first = chunk * chunk_trials_,
                count = std::min(chunk_trials_, options_.trials - first);
      int passed = 0, unstable = 0;
      for (int group = 0; group * L < count; ++group) {
        const double* group_values = lanes.data() + group * L * parts;
        Outcome outcomes[L];
        if (reduced.usable())
          ReducedTrials(reduced, windows_, limits_, group_values, options_.w_scale, outcomes);
        for (int l = 0; l < L && group * L + l < count; ++l) {
          if (!reduced.usable() || !reduced.exact(l)) {
            for (std::size_t p = 0; p < parts; ++p) values[p] = group_values[p * L + l];
            outcomes[l] = FullTrial(solver, windows_, values, options_.w_scale);
          }
          unstable += !outcomes[l].stable;
          passed += outcomes[l].pass;
          const auto trial = static_cast<std::size_t>(first + group * L + l);
          gain_power_[trial] = outcomes[l].first_power;
          if (!passes_.empty()) passes_[trial] = outcomes[l].pass;
        }
      }
      passed_[static_cast<std::size_t>(chunk)] = passed;
      unstable_[static_cast<std::size_t>(chunk)] = unstable;
      int done = done_.fetch_add(count) + count;
      if (progress) progress(done, options_.trials);
    }
  }

  // Claims the next chunk and draws its trials into `lanes`, L at a time
  // as values[part * L + lane], padding a last short group with the
  // nominal values; -1 when nothing is left.
  int DrawNext(std::vector<double>& lanes) {
    constexpr int L = TrialSolver::kLanes;
    const std::size_t parts = model_.nominal.size();
    if (stopped_) return -1;
    const int chunk = next_chunk_.fetch_add(1);
    if (chunk >= chunks_) return -1;
    Random random = Random::ForStream(options_.seed, static_cast<std::uint64_t>(chunk));
    const int count = std::min(chunk_trials_, options_.trials - chunk * chunk_trials_);
    const double* nominal = model_.nominal.data();
    const double* used = used_.data();
    for (int trial = 0; trial < count; ++trial) {
      double* value = lanes.data() + trial / L * L * parts + trial % L;
      // A part held at its value has used 0: 1 + 0 u is exactly 1.
      for (std::size_t p = 0; p < parts; ++p)
        value[p * L] = nominal[p] * (1 + used[p] * random.Symmetric());
    }
    for (int trial = count; trial < (count + L - 1) / L * L; ++trial) {
      double* value = lanes.data() + trial / L * L * parts + trial % L;
      for (std::size_t p = 0; p < parts; ++p) value[p * L] = nominal[p];
    }
    return chunk;
  }

  const BlockModel& model_;
  const std::vector<Window>& windows_;
  const std::vector<Limits> limits_;
  const MonteCarloOptions& options_;
  const std::vector<double> used_;
  std::mutex mutex_;
  std::atomic<int> next_chunk_{0};
  const int chunk_trials_;
  const int chunks_;
  std::atomic<bool> stopped_{false};
  std::exception_ptr failure_;  // under mutex_ while threads work
  std::atomic<int> done_{0};
  std::vector<int> passed_, unstable_;  // per chunk, each written by the thread that solved it
  std::vector<float> gain_power_;       // per trial, written by the thread of its chunk
  std::vector<std::uint8_t> passes_;    // per trial when kept, likewise
};

YieldRun::YieldRun(const BlockModel& model, const std::vector<Window>& windows,
                   const MonteCarloOptions& options)
    : state_(std::make_unique<State>(model, windows, options)) {}

YieldRun::~YieldRun() = default;

int YieldRun::threads() const {
  if (state_->options().trials < kFewestTrialsForThreads) return 1;
  return std::min(ThreadCount(state_->options().threads), state_->chunks());
}

void YieldRun::Work(const Progress& progress) { state_->Work(progress); }

void YieldRun::Stop() { state_->Stop(); }

YieldResult YieldRun::Result() const {
  state_->RethrowFailure();
  YieldResult result;
  result.trials = state_->options().trials;
  state_->Count(result.passed, result.unstable);
  result.gain_power = state_->gain_power();
  result.passes = state_->passes();
  result.yield = result.trials > 0 ? static_cast<double>(result.passed) / result.trials : 0;
  WilsonInterval(result.passed, result.trials, result.low, result.high);
  return result;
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
        Draw(model, options, random, values);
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
