/*
 * Turns the trial counts of single steps into one running figure for a progress callback, with
 * Finish moving the base on a step and stopping at the last.
 */
#include "sim/choose/step_progress.h"

#include <algorithm>
#include <utility>

namespace morvane::sim {

StepProgress::StepProgress(std::int64_t steps, std::int64_t unit, Progress progress)
    : steps_(std::max<std::int64_t>(steps, 0)),
      unit_(std::max<std::int64_t>(unit, 1)),
      progress_(std::move(progress)) {}

void StepProgress::Within(std::int64_t trials) const {
  if (progress_) progress_(done_ * unit_ + std::clamp<std::int64_t>(trials, 0, unit_), total());
}

void StepProgress::Finish() {
  done_ = std::min(done_ + 1, steps_);
  if (progress_) progress_(done_ * unit_, total());
}

Progress StepProgress::ForStep() const {
  if (!progress_) return nullptr;
  // Holds this object's address, so the StepProgress must outlive it.
  return [this](std::int64_t trials, std::int64_t) { Within(trials); };
}

}  // namespace morvane::sim
