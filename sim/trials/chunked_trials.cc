#include "sim/trials/chunked_trials.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "sim/trials/parallel_tasks.h"
#include "sim/trials/random.h"

namespace morvane::sim {
namespace {

static_assert(kYieldChunkTrials % kTrialLanes == 0);
// The draws' vectors take and give lanes by value inside always-inlined
// code, compiled for the caller's instruction set: the warning that a wide
// vector passed without AVX has another calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

// W parts side by side: two lanes in the x86-64 base, four with AVX2; each
// lane the scalar arithmetic of PartDraws::Value, so the values are the same
// bits either way.
typedef double TwoLanes __attribute__((vector_size(2 * sizeof(double))));
typedef double FourLanes __attribute__((vector_size(4 * sizeof(double))));
template <int W>
struct Parts {
  using Lanes = std::conditional_t<W == 4, FourLanes, TwoLanes>;
  static_assert(sizeof(Lanes) == W * sizeof(double));
  [[gnu::always_inline]] static Lanes Load(const double* x) {
    Lanes v;
    std::memcpy(&v, x, sizeof v);
    return v;
  }
  // W numbers as Random::Symmetric gives them, scaled side by side.
  [[gnu::always_inline]] static Lanes Numbers(Random& random) {
    Lanes whole;
    for (int i = 0; i < W; ++i) whole[i] = random.Whole();
    return whole * Random::kWholeScale - 1.0;
  }
};

// Uniform draws of `count` trials into one set (two == nullptr) or two,
// laid out as DrawnChunk holds them; the generator is this function's own
// copy, so that its state stays in registers.
template <int W, bool kTwo>
[[gnu::always_inline]] inline void DrawUniformAll(Random random, int count, std::size_t parts,
                                                  const double* nominal, const double* first,
                                                  const double* second, double* one_values,
                                                  double* two_values) {
  using P = Parts<W>;
  constexpr int L = kTrialLanes;
  for (int trial = 0; trial < count; ++trial) {
    const std::size_t at =
        static_cast<std::size_t>(trial / L * L) * parts + static_cast<std::size_t>(trial % L);
    double* one = one_values + at;
    double* two = kTwo ? two_values + at : nullptr;
    std::size_t p = 0;
    for (; p + W <= parts; p += W) {
      const typename P::Lanes u = P::Numbers(random);
      const typename P::Lanes size = P::Load(nominal + p);
      const typename P::Lanes a = size * (1 + P::Load(first + p) * u);
      for (int i = 0; i < W; ++i) one[(p + i) * L] = a[i];
      if (kTwo) {
        const typename P::Lanes b = size * (1 + P::Load(second + p) * u);
        for (int i = 0; i < W; ++i) two[(p + i) * L] = b[i];
      }
    }
    for (; p < parts; ++p) {
      const double u = random.Symmetric();
      one[p * L] = nominal[p] * (1 + first[p] * u);
      if (kTwo) two[p * L] = nominal[p] * (1 + second[p] * u);
    }
  }
}

[[gnu::target("avx2")]] void DrawUniformAvx2(Random random, int count, std::size_t parts,
                                             const double* nominal, const double* first,
                                             const double* second, double* one, double* two) {
  if (two)
    DrawUniformAll<4, true>(random, count, parts, nominal, first, second, one, two);
  else
    DrawUniformAll<4, false>(random, count, parts, nominal, first, second, one, two);
}

void DrawUniformBase(Random random, int count, std::size_t parts, const double* nominal,
                     const double* first, const double* second, double* one, double* two) {
  if (two)
    DrawUniformAll<2, true>(random, count, parts, nominal, first, second, one, two);
  else
    DrawUniformAll<2, false>(random, count, parts, nominal, first, second, one, two);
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
  if (uniform && sets_.size() <= 2) {
    const bool two = sets_.size() == 2;
    static const bool avx2 = __builtin_cpu_supports("avx2");
    (avx2 && !options_.base_code ? DrawUniformAvx2 : DrawUniformBase)(
        random, drawn.count, parts, model_.nominal.data(), sets_.front().tolerances().data(),
        sets_.back().tolerances().data(), drawn.values.front().data(),
        two ? drawn.values.back().data() : nullptr);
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
