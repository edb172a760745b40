// Monte Carlo yield against a whole mask: a trial passes when its gain meets
// the limits at every judged frequency of both bands. The trials are those
// of the STAT yield (ChunkedTrials: the same seed, chunks and streams), so
// the yield is the same for any number of threads.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/solve/block_model.h"
#include "sim/trials/chunked_trials.h"
#include "sim/trials/trial_options.h"

namespace morvane::sim {

// One judged frequency and the gains allowed there, in dB; a stop-band
// point has no lower limit (-infinity).
struct MaskLimit {
  double hz = 0;
  double low_db = 0, high_db = 0;
  bool pass_band = true;
};

struct MaskYield {
  int trials = 0;
  int passed = 0;
  int unstable = 0;  // fail, whatever their gain
  // The stable trials that fail, by the band they fail.
  int failed_pass_band_only = 0, failed_stop_band_only = 0, failed_both = 0;
  double yield = 0;          // passed / trials
  double low = 0, high = 0;  // Wilson 95 % interval
  // Per trial in trial order, 1 where it passed; only with keep_passes, for
  // comparing two choices of parts on the same trials.
  std::vector<std::uint8_t> passes;
};

// The yield against `limits`, judged in their order (the band edges first
// let a trial that fails both bands stop soonest), over options.trials trials of the block (its
// tolerances and distribution as the options buy them), on options.threads
// threads (0: the cores). The designer's blocks are solved in closed form
// four trials at a time, any other block by the nodal solver.
MaskYield RunMaskYield(const BlockModel& model, const std::vector<MaskLimit>& limits,
                       const MonteCarloOptions& options, const Progress& progress);

// RunMaskYield taken apart, as YieldRun is; with `variant`, the same trials
// judged again with the part tolerances it gives.
class MaskYieldRun {
 public:
  MaskYieldRun(const BlockModel& model, const std::vector<MaskLimit>& limits,
               const MonteCarloOptions& options, const MonteCarloOptions* variant = nullptr);
  ~MaskYieldRun();
  int threads() const;
  void Work(const Progress& progress);
  void Stop();
  MaskYield Result() const;
  MaskYield VariantResult() const;

 private:
  class State;
  std::unique_ptr<State> state_;
};

}  // namespace morvane::sim
