// The trials of one Monte Carlo run, taken a chunk at a time by any number
// of threads. Chunk k draws from Random::ForStream(seed, k), one number per
// part and trial in part order, so a trial gets the same numbers whichever
// thread takes its chunk and when, and a run's counts, kept per chunk, are
// the same for any number of threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include "sim/solve/block_model.h"
#include "sim/trials/part_draws.h"
#include "sim/trials/trial_options.h"

namespace morvane::sim {

// Called now and then with the trials done so far, counted in 64 bits: a
// run of several studies can count past 2^31 trials.
using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

// A run draws its trials in chunks of this many.
constexpr int kYieldChunkTrials = 128;
// A chunk's drawn numbers, per thread, are kept within this many: a block
// of very many parts takes fewer trials per chunk (an even number, at least
// two), which depends on the block alone, not on the threads.
constexpr std::size_t kYieldChunkValues = std::size_t{1} << 21;
int YieldChunkTrials(std::size_t parts);

// Trials side by side, as the trial solver takes them: a chunk's numbers
// are laid out in groups of this many trials, part by part.
constexpr int kTrialLanes = 4;

// A chunk's trials, drawn: for each set of draws the run was given, per
// group of kTrialLanes trials, per part, per lane, the part's value; a last
// short group is padded with the nominal values.
struct DrawnChunk {
  int chunk = 0;
  int first = 0;                            // the run's number of its first trial
  int count = 0;                            // its trials
  std::vector<std::vector<double>> values;  // per set of draws
  // Group `group`'s values in set `set`: [part * kTrialLanes + lane].
  const double* Group(std::size_t set, int group, std::size_t parts) const {
    return values[set].data() + static_cast<std::size_t>(group) * kTrialLanes * parts;
  }
};

// The run's draws and, with a variant (other tolerances bought), the
// variant's, which takes the run's distribution.
std::vector<PartDraws> DrawSets(const BlockModel& model, const MonteCarloOptions& options,
                                const MonteCarloOptions* variant);

class ChunkedTrials {
 public:
  // `sets`: the part draws each trial's numbers are turned into, the same
  // numbers for each (PartDraws of this model, with options' distribution).
  ChunkedTrials(const BlockModel& model, const MonteCarloOptions& options,
                std::vector<PartDraws> sets);

  int chunks() const { return chunks_; }
  int chunk_trials() const { return chunk_trials_; }
  const MonteCarloOptions& options() const { return options_; }

  // Threads worth giving it: 1 for a few hundred trials or fewer, else
  // options.threads (0: the cores), at most one per chunk.
  int threads() const;

  // One thread's share: claims chunks until none is left, Stop, or a
  // failure in any thread, and hands each to `solve` (made on this thread,
  // for its own solvers). Never throws: the first failure is kept.
  // `progress`, if any, is called from this thread.
  using ChunkSolver = std::function<void(const DrawnChunk&)>;
  void Work(const std::function<ChunkSolver()>& make_solver, const Progress& progress);

  // The trials not yet taken are left undone.
  void Stop() { stopped_ = true; }

  // After every Work has returned: the first failure, rethrown.
  void RethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  bool DrawNext(DrawnChunk& drawn);

  const BlockModel& model_;
  const MonteCarloOptions options_;
  const std::vector<PartDraws> sets_;
  const int chunk_trials_;
  const int chunks_;
  std::atomic<int> next_chunk_{0};
  std::atomic<bool> stopped_{false};
  std::atomic<int> done_{0};
  std::mutex mutex_;
  std::exception_ptr failure_;  // under mutex_ while threads work
};

}  // namespace morvane::sim
