// Monte Carlo runs over the tagged parts of one block: every tagged part is
// drawn independently and uniformly within its tolerance.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "sim/read/circuit.h"
#include "sim/read/run_defaults.h"
#include "sim/solve/block_model.h"
#include "sim/trials/random.h"

namespace morvane::sim {

struct MonteCarloOptions {
  int trials = kDefaultTrials;
  std::uint64_t seed = kDefaultSeed;
  bool resistors_only = false;  // --vary resistors
  double w_scale = 1;           // rad/s near the circuit's own frequencies, for the stability test
  int threads = 0;  // for the yield; 0: the machine's cores. The result is the same for any number
  // The closed form's x86-64 base code even where its AVX2 code runs (for
  // the tests): the same result.
  bool base_code = false;
  // Keep each trial's verdict (YieldResult::passes), for comparing two
  // choices of parts on the same trials.
  bool keep_passes = false;
};

// Called now and then with the trials done so far, counted in 64 bits: a
// run of several studies can count past 2^31 trials.
using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

struct YieldResult {
  int trials = 0;
  int passed = 0;
  int unstable = 0;          // trials with a natural frequency in the right half-plane
  double yield = 0;          // passed / trials
  double low = 0, high = 0;  // Wilson 95 % interval
  // Per trial in trial order, |gain|^2 at the first window's frequency (its
  // percentiles are those of the gain, squared); NaN for an unstable trial,
  // which has no response to show.
  std::vector<float> gain_power;
  // Per trial in trial order, 1 where it passed; only with keep_passes.
  std::vector<std::uint8_t> passes;
};

// Those gains in dB, trial by trial, for a histogram.
std::vector<double> StatGainsDb(const YieldResult& result);

// A yield run draws its trials in chunks of this many, chunk k from
// Random::ForStream(seed, k), a number per part and trial in part order.
constexpr int kYieldChunkTrials = 128;
// A chunk's drawn values, per thread, are kept within this many numbers:
// a block of very many parts takes fewer trials per chunk (an even number,
// at least two), which depends on the block alone, not on the threads.
constexpr std::size_t kYieldChunkValues = std::size_t{1} << 21;
int YieldChunkTrials(std::size_t parts);

// The share of trials whose gain lies in every window; an unstable trial fails.
// `progress` is called on the calling thread only.
YieldResult RunYield(const BlockModel& model, const std::vector<Window>& windows,
                     const MonteCarloOptions& options, const Progress& progress);

// RunYield taken apart, for sharing its threads with other work: any number
// of threads call Work at once, then one calls Result. The model, windows
// and options must outlive it.
class YieldRun {
 public:
  YieldRun(const BlockModel& model, const std::vector<Window>& windows,
           const MonteCarloOptions& options);
  ~YieldRun();

  // Threads worth giving it: 1 for a few hundred trials or fewer, else
  // options.threads (0: the cores), at most one per chunk of trials.
  int threads() const;

  // Solves trials until none is left or Stop; never throws (a failure is
  // kept for Result). `progress`, if any, is called from this thread.
  void Work(const Progress& progress);

  // The trials not yet taken are left undone: the run's result is no longer
  // wanted.
  void Stop();

  // After every Work has returned: the counts, or the first failure rethrown.
  YieldResult Result() const;

 private:
  class State;
  std::unique_ptr<State> state_;
};

// The gain of every stable trial at each frequency.
struct SpreadGains {
  int trials = 0;
  int unstable = 0;                     // left out: they have no response to show
  std::vector<std::vector<double>> db;  // per frequency, per stable trial; NaN where unsolved
};
SpreadGains RunSpreadGains(const BlockModel& model, const std::vector<double>& frequencies,
                           const MonteCarloOptions& options, const Progress& progress);

struct Spread {
  int trials = 0;
  int unstable = 0;  // left out: they have no response to show
  // Per frequency, over the stable trials: the 1st and the 99th percentile
  // of the gain, so a few outlying trials do not set the band's width; NaN
  // when no trial was stable.
  std::vector<double> low_db, high_db;
};

// The 1-99 % band of the gain over its own trials at each frequency.
Spread RunSpread(const BlockModel& model, const std::vector<double>& frequencies,
                 const MonteCarloOptions& options, const Progress& progress);

// One trial's part values: each tagged part (each resistor with
// resistors_only) uniform within its tolerance, the others nominal; one
// number of `random` per part whatever is varied.
void Draw(const BlockModel& model, const MonteCarloOptions& options, Random& random,
          std::vector<double>& values);

// Wilson score interval at 95 % for `passed` of `trials`.
void WilsonInterval(int passed, int trials, double& low, double& high);

}  // namespace morvane::sim
