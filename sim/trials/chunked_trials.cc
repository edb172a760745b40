#include "sim/trials/chunked_trials.h"

#include <algorithm>
#include <cstring>

#include "sim/trials/parallel_tasks.h"
#include "sim/trials/random.h"

namespace morvane::sim {
namespace {

static_assert(kYieldChunkTrials % kTrialLanes == 0);
// Two doubles side by side, as every x86-64 processor takes them.
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
Pair LoadPair(const double* x) {
  Pair v;
  std::memcpy(&v, x, sizeof v);
  return v;
}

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

ChunkedTrials::ChunkedTrials(const BlockModel& model, const MonteCarloOptions& options,
                             std::vector<PartDraws> sets)
    : model_(model),
      options_(options),
      sets_(std::move(sets)),
      chunk_trials_(YieldChunkTrials(model.nominal.size())),
      chunks_((std::max(options.trials, 0) + chunk_trials_ - 1) / chunk_trials_) {}

int ChunkedTrials::threads() const {
  if (options_.trials < kFewestTrialsForThreads) return 1;
  return std::min(ThreadCount(options_.threads), chunks_);
}

void ChunkedTrials::Work(const std::function<ChunkSolver()>& make_solver,
                         const Progress& progress) {
  try {
    const ChunkSolver solve = make_solver();
    DrawnChunk drawn;
    while (DrawNext(drawn)) {
      solve(drawn);
      const int done = done_.fetch_add(drawn.count) + drawn.count;
      if (progress) progress(done, options_.trials);
    }
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
    stopped_ = true;
  }
}

// Claims the next chunk and draws its trials; false when nothing is left.
bool ChunkedTrials::DrawNext(DrawnChunk& drawn) {
  constexpr int L = kTrialLanes;
  if (stopped_) return false;
  const int chunk = next_chunk_.fetch_add(1);
  if (chunk >= chunks_) return false;
  const std::size_t parts = model_.nominal.size();
  drawn.chunk = chunk;
  drawn.first = chunk * chunk_trials_;
  drawn.count = std::min(chunk_trials_, options_.trials - drawn.first);
  const int padded = (drawn.count + L - 1) / L * L;
  drawn.values.resize(sets_.size());
  for (std::size_t set = 0; set < sets_.size(); ++set)
    drawn.values[set].resize(parts * static_cast<std::size_t>(padded));
  Random random = Random::ForStream(options_.seed, static_cast<std::uint64_t>(chunk));
  const auto at = [parts](int trial) {
    return static_cast<std::size_t>(trial / L * L) * parts + static_cast<std::size_t>(trial % L);
  };
  // As the numbers come, one pass over the trials: uniform draws (the
  // number is the shape) into one or two sets, two parts side by side, each
  // lane the scalar arithmetic of PartDraws::Value; any other case through
  // Shape.
  const bool uniform = options_.distribution == Distribution::kUniform;
  // PartDraws::Value written out on raw arrays, the same arithmetic.
  const double* nominal = model_.nominal.data();
  if (sets_.size() == 1 && uniform) {
    const double* tolerance = sets_[0].tolerances().data();
    for (int trial = 0; trial < drawn.count; ++trial) {
      double* value = drawn.values[0].data() + at(trial);
      std::size_t p = 0;
      for (; p + 2 <= parts; p += 2) {
        const double whole0 = random.Whole();
        const Pair u = Random::SymmetricOf(Pair{whole0, random.Whole()});
        const Pair a = LoadPair(nominal + p) * (1 + LoadPair(tolerance + p) * u);
        value[p * L] = a[0];
        value[(p + 1) * L] = a[1];
      }
      if (p < parts) value[p * L] = nominal[p] * (1 + tolerance[p] * random.Symmetric());
    }
  } else if (sets_.size() == 2 && uniform) {
    // The run's and its variant's values from each number.
    const double* first = sets_[0].tolerances().data();
    const double* second = sets_[1].tolerances().data();
    for (int trial = 0; trial < drawn.count; ++trial) {
      double* one = drawn.values[0].data() + at(trial);
      double* two = drawn.values[1].data() + at(trial);
      std::size_t p = 0;
      for (; p + 2 <= parts; p += 2) {
        const double whole0 = random.Whole();
        const Pair u = Random::SymmetricOf(Pair{whole0, random.Whole()});
        const Pair size = LoadPair(nominal + p);
        const Pair a = size * (1 + LoadPair(first + p) * u);
        const Pair b = size * (1 + LoadPair(second + p) * u);
        one[p * L] = a[0];
        one[(p + 1) * L] = a[1];
        two[p * L] = b[0];
        two[(p + 1) * L] = b[1];
      }
      if (p < parts) {
        const double u = random.Symmetric();
        one[p * L] = nominal[p] * (1 + first[p] * u);
        two[p * L] = nominal[p] * (1 + second[p] * u);
      }
    }
  } else {
    for (int trial = 0; trial < drawn.count; ++trial)
      for (std::size_t p = 0; p < parts; ++p) {
        const double shape = sets_.front().Shape(random.Symmetric());
        for (std::size_t set = 0; set < sets_.size(); ++set)
          drawn.values[set][at(trial) + p * L] = sets_[set].Value(p, shape);
      }
  }
  for (int trial = drawn.count; trial < padded; ++trial)
    for (std::size_t set = 0; set < sets_.size(); ++set)
      for (std::size_t p = 0; p < parts; ++p)
        drawn.values[set][at(trial) + p * L] = model_.nominal[p];
  return true;
}

}  // namespace morvane::sim
