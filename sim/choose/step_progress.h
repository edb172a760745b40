// Progress through a run made of equal steps (a study, a search), each
// counted as the same number of trials, so the line moves evenly. Counted
// in 64 bits: many tagged blocks times three steps times 10^8 trials passes
// 2^31.
#pragma once

#include <cstdint>

#include "sim/trials/monte_carlo.h"

namespace morvane::sim {

class StepProgress {
 public:
  // `unit` below 1 counts as 1, so an empty step still moves the line.
  StepProgress(std::int64_t steps, std::int64_t unit, Progress progress);

  std::int64_t total() const { return steps_ * unit_; }
  // `trials` of the current step are done (more than a step counts as one).
  void Within(std::int64_t trials) const;
  // The current step is done.
  void Finish();
  // What a study of the current step reports, as a Progress.
  Progress ForStep() const;

 private:
  std::int64_t steps_, unit_, done_ = 0;
  Progress progress_;
};

}  // namespace morvane::sim
