/*
 * Judges each trial of a Monte Carlo run against a mask of gain limits and counts passes and kinds
 * of failure. ChunkedTrials hands each thread chunks of drawn values; a group of L trials goes
 * first through the closed form, comparing squared gains, and the lanes it cannot answer exactly
 * go through the nodal solver one by one. Counts are kept per chunk and summed in Result, which is
 * read once every Work has returned. With a variant, the same chunk is judged a second time on the
 * variant's values.
 */
#include "sim/trials/mask_yield.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "sim/solve/block_solver.h"
#include "sim/solve/response_units.h"
#include "sim/trials/monte_carlo.h"
#include "sim/trials/parallel_tasks.h"
#include "sim/trials/trial_solver.h"

namespace morvane::sim {
namespace {

// Must equal kTrialLanes, the width DrawnChunk is laid out in: Solve indexes its groups with L.
constexpr int L = TrialSolver::kLanes;

// A limit as squared gain magnitudes, with a margin inside which the
// decibels are worked out after all, as the STAT windows are judged.
struct PowerLimit {
  TrialSolver::PowerPoint point;
  double low_inside, high_inside, low_outside, high_outside;
  explicit PowerLimit(const MaskLimit& limit) : point(kTwoPi * limit.hz) {
    const double margin = 1e-9;
    // Decibels to a power ratio: -3 dB becomes 10^-0.3 = 0.501. With no lower limit low is 0, and
    // a gain of exactly 0 still passes, through the decibel comparison in Inside.
    const double low = std::isinf(limit.low_db) ? 0 : std::pow(10.0, limit.low_db / 10);
    const double high = std::pow(10.0, limit.high_db / 10);
    low_inside = low * (1 + margin);
    high_inside = high * (1 - margin);
    low_outside = low * (1 - margin);
    high_outside = high * (1 + margin);
  }
  // |H|^2 = g2 / den: the limits times den, so that a clear answer needs no
  // division; within the margin the decibels decide.
  bool Inside(double g2, double den, const MaskLimit& limit) const {
    // Multiplying by den keeps the sense of the comparisons because den, a squared magnitude, is
    // positive. A NaN fails every comparison here and the one in decibels, so it counts as
    // outside.
    if (g2 > low_inside * den && g2 < high_inside * den) return true;
    if (g2 < low_outside * den || g2 > high_outside * den) return false;
    const double db = 10 * std::log10(g2 / den);
    return db >= limit.low_db && db <= limit.high_db;
  }
};

// One failed band does not end a trial: the other must still be judged to tell a failure of one
// band from a failure of both. Instability does end it, as an unstable trial is counted without
// regard to its bands.
struct Verdict {
  bool stable = true, pass_band = true, stop_band = true;
  bool Done() const { return !stable || (!pass_band && !stop_band); }
  void Fail(bool in_pass_band) { (in_pass_band ? pass_band : stop_band) = false; }
};

// One trial by the nodal solver, refined: deep in the stop band it matters.
Verdict FullTrial(BlockSolver& solver, const std::vector<MaskLimit>& limits,
                  const std::vector<double>& values, double w_scale) {
  Verdict verdict;
  if (!solver.Stable(values, w_scale)) {
    verdict.stable = false;
    return verdict;
  }
  for (const MaskLimit& limit : limits) {
    if (verdict.Done()) break;
    // A band that has already failed needs no more solves; the other band's limits are still
    // tried.
    if (!(limit.pass_band ? verdict.pass_band : verdict.stop_band)) continue;
    const bool solved = solver.Solve(Complex(0, kTwoPi * limit.hz), values, true);
    // A singular system gives NaN, which the negated test below turns into a failure of the
    // limit's band.
    const double db = solved ? Decibels(solver.gain()) : NAN;
    if (!(db >= limit.low_db && db <= limit.high_db)) verdict.Fail(limit.pass_band);
  }
  return verdict;
}

// L trials in closed form, by the size of the gain alone, a few points at
// a time while any lane still needs them. Lanes the closed form cannot
// answer exactly are left for FullTrial.
void ReducedTrials(TrialSolver& solver, const std::vector<MaskLimit>& limits,
                   const std::vector<PowerLimit>& powers,
                   const std::vector<TrialSolver::PowerPoint>& points, const double* values,
                   double w_scale, Verdict* verdicts) {
  constexpr std::size_t kBatch = 8;
  // Prepare takes the group's values and the calls after it take none, so it has to come first.
  solver.Prepare(values);
  solver.PreparePowers();
  bool stable[L];
  solver.Stable(w_scale, stable);
  for (int l = 0; l < L; ++l) verdicts[l].stable = stable[l];
  double gain_squared[L], den[kBatch * L];
  // The numerator is fetched once per lane and serves all the limits; the denominator is what
  // changes with frequency.
  solver.GainSquared(gain_squared);
  for (std::size_t first = 0; first < limits.size(); first += kBatch) {
    // Tested between batches, so a lane already decided may be judged further; that can clear more
    // flags but never restores one.
    if (std::all_of(verdicts, verdicts + L, [](const Verdict& v) { return v.Done(); })) break;
    // The last batch may be short: 19 limits go as 8, 8 and 3.
    const std::size_t count = std::min(kBatch, limits.size() - first);
    solver.PowerDenominators(points.data() + first, count, den);
    for (std::size_t k = 0; k < count; ++k) {
      const PowerLimit& limit = powers[first + k];
      for (int l = 0; l < L; ++l)
        if (!limit.Inside(gain_squared[l], den[k * L + l], limits[first + k]))
          verdicts[l].Fail(limits[first + k].pass_band);
    }
  }
}

// The points again in an array of their own, so that a batch can be passed as a pointer into it.
std::vector<TrialSolver::PowerPoint> PointsOf(const std::vector<PowerLimit>& powers) {
  std::vector<TrialSolver::PowerPoint> points;
  for (const PowerLimit& limit : powers) points.push_back(limit.point);
  return points;
}

// One slot per chunk: a chunk is claimed by one thread, so the threads write different elements
// and need no lock.
struct Counts {
  explicit Counts(std::size_t chunks)
      : passed(chunks), unstable(chunks), pass_only(chunks), stop_only(chunks), both(chunks) {}
  std::vector<int> passed, unstable, pass_only, stop_only, both;  // per chunk
};

}  // namespace

class MaskYieldRun::State {
 public:
  State(const BlockModel& model, const std::vector<MaskLimit>& limits,
        const MonteCarloOptions& options, const MonteCarloOptions* variant)
      : model_(model),
        limits_(limits),
        powers_(limits_.begin(), limits_.end()),
        points_(PointsOf(powers_)),
        trials_(model, options, DrawSets(model, options, variant)),
        counts_(variant ? 2 : 1, Counts(static_cast<std::size_t>(trials_.chunks()))),
        passes_(options.keep_passes ? static_cast<std::size_t>(std::max(options.trials, 0)) : 0) {}

  ChunkedTrials& trials() { return trials_; }
  bool has_variant() const { return counts_.size() > 1; }

  // Called on each working thread, so that no two threads share a solver. The solvers are held by
  // shared_ptr because a std::function must be copyable, and the returned function refers to this
  // State, which must outlive it.
  ChunkedTrials::ChunkSolver Solver() {
    auto solver = std::make_shared<BlockSolver>(model_, SolveMode::kSections);
    auto reduced = std::make_shared<TrialSolver>(model_, trials_.options().base_code
                                                             ? TrialSolver::Code::kBase
                                                             : TrialSolver::Code::kWidest);
    return [this, solver, reduced](const DrawnChunk& drawn) { Solve(drawn, *solver, *reduced); };
  }

  MaskYield Result(std::size_t set) const {
    MaskYield result;
    result.trials = trials_.options().trials;
    const Counts& c = counts_[set];
    for (std::size_t chunk = 0; chunk < c.passed.size(); ++chunk) {
      result.passed += c.passed[chunk];
      result.unstable += c.unstable[chunk];
      result.failed_pass_band_only += c.pass_only[chunk];
      result.failed_stop_band_only += c.stop_only[chunk];
      result.failed_both += c.both[chunk];
    }
    // A run of no trials has a yield of 0, not a division by zero.
    result.yield = result.trials > 0 ? static_cast<double>(result.passed) / result.trials : 0;
    WilsonInterval(result.passed, result.trials, result.low, result.high);
    if (set == 0) result.passes = passes_;
    return result;
  }

 private:
  void Solve(const DrawnChunk& drawn, BlockSolver& solver, TrialSolver& reduced) {
    const std::size_t parts = model_.nominal.size();
    const double w_scale = trials_.options().w_scale;
    std::vector<double> values(parts);
    for (std::size_t set = 0; set < counts_.size(); ++set) {
      int passed = 0, unstable = 0, pass_only = 0, stop_only = 0, both = 0;
      // A chunk of 10 trials makes three groups; in the last, lanes 2 and 3 hold padding, which
      // the lane loop below leaves out of the counts.
      for (int group = 0; group * L < drawn.count; ++group) {
        const double* lanes = drawn.Group(set, group, parts);
        Verdict verdicts[L];
        if (reduced.usable())
          ReducedTrials(reduced, limits_, powers_, points_, lanes, w_scale, verdicts);
        for (int l = 0; l < L && group * L + l < drawn.count; ++l) {
          // exact(l) speaks of the group last prepared, so it is asked before the next group. When
          // the closed form is not usable, nothing was prepared and every lane is solved in full.
          if (!reduced.usable() || !reduced.exact(l)) {
            // Gathers one lane from the interleaved layout: part 2 of lane 1 is at 2 x 4 + 1 = 9.
            for (std::size_t p = 0; p < parts; ++p) values[p] = lanes[p * L + l];
            verdicts[l] = FullTrial(solver, limits_, values, w_scale);
          }
          const Verdict& v = verdicts[l];
          // Indexed by the run's trial number: with 128 trials a chunk, chunk 3, group 2, lane 1
          // is trial 384 + 8 + 1 = 393.
          if (set == 0 && !passes_.empty())
            passes_[static_cast<std::size_t>(drawn.first + group * L + l)] =
                v.stable && v.pass_band && v.stop_band;
          unstable += !v.stable;
          // Leaving here keeps the five counts exclusive: each trial adds to exactly one of them.
          if (!v.stable) continue;
          passed += v.pass_band && v.stop_band;
          pass_only += !v.pass_band && v.stop_band;
          stop_only += v.pass_band && !v.stop_band;
          both += !v.pass_band && !v.stop_band;
        }
      }
      Counts& c = counts_[set];
      const auto chunk = static_cast<std::size_t>(drawn.chunk);
      c.passed[chunk] = passed;
      c.unstable[chunk] = unstable;
      c.pass_only[chunk] = pass_only;
      c.stop_only[chunk] = stop_only;
      c.both[chunk] = both;
    }
  }

  // The model is held by reference and must outlive the run. The order of the members matters, as
  // they are initialised in it: powers_ is built from limits_, points_ from powers_, and counts_
  // is sized by trials_.
  const BlockModel& model_;
  const std::vector<MaskLimit> limits_;
  const std::vector<PowerLimit> powers_;
  const std::vector<TrialSolver::PowerPoint> points_;
  ChunkedTrials trials_;
  std::vector<Counts> counts_;  // per draw set: the run's, then the variant's
  // Bytes and not vector<bool>, whose packed bits would make threads writing neighbouring trials
  // race.
  std::vector<std::uint8_t> passes_;  // per trial of the run's set, when kept
};

MaskYieldRun::MaskYieldRun(const BlockModel& model, const std::vector<MaskLimit>& limits,
                           const MonteCarloOptions& options, const MonteCarloOptions* variant)
    : state_(std::make_unique<State>(model, limits, options, variant)) {}

MaskYieldRun::~MaskYieldRun() = default;

int MaskYieldRun::threads() const { return state_->trials().threads(); }

void MaskYieldRun::Work(const Progress& progress) {
  state_->trials().Work([this] { return state_->Solver(); }, progress);
}

void MaskYieldRun::Stop() { state_->trials().Stop(); }

MaskYield MaskYieldRun::Result() const {
  // A failure in any thread surfaces here, before counts that would be incomplete are read.
  state_->trials().RethrowFailure();
  return state_->Result(0);
}

MaskYield MaskYieldRun::VariantResult() const {
  state_->trials().RethrowFailure();
  if (!state_->has_variant()) throw std::logic_error("the mask yield run has no variant");
  return state_->Result(1);
}

MaskYield RunMaskYield(const BlockModel& model, const std::vector<MaskLimit>& limits,
                       const MonteCarloOptions& options, const Progress& progress) {
  MaskYieldRun run(model, limits, options);
  const int threads = run.threads();
  // One task per thread, each claiming chunks until none is left. Progress goes to task 0 alone,
  // so the callback is not entered by several threads at once.
  RunTasks(threads, threads, [&](int task) { run.Work(task == 0 ? progress : nullptr); });
  // Task 0's last report may precede the other threads' last chunks, so the full count is reported
  // here.
  if (progress) progress(options.trials, options.trials);
  return run.Result();
}

}  // namespace morvane::sim
