// What a block's Monte Carlo trials assume of its parts: the tolerances the
// resistors and the capacitors are drawn within, whether they are the
// file's tags or the run's own, and how they spread; for every yield line.
#pragma once

#include <vector>

#include "sim/solve/block_model.h"
#include "sim/trials/trial_options.h"

namespace morvane::sim {

struct KindBought {
  std::vector<double> tolerances;  // the distinct ones drawn, smallest first; empty: none drawn
  bool as_tagged = true;           // the file's tags, not --res-tolerance or --cap-tolerance
  bool held = false;               // tagged but held at their values (--vary resistors)
};

struct PartsBought {
  KindBought resistors, capacitors;
  Distribution distribution = Distribution::kUniform;
  // Every capacitor drawn at its tag of 1 %: precision parts, which few
  // boards are built with.
  bool precision_capacitors = false;
};

PartsBought PartsBoughtFor(const BlockModel& model, const MonteCarloOptions& options);

// The options of the same trials with the capacitors bought at 5 %.
MonteCarloOptions WithFivePercentCapacitors(const MonteCarloOptions& options);

}  // namespace morvane::sim
