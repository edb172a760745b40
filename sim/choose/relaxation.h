// What relaxing one rule would give a stage that has no faithful choice
// under them all: the rule, the option that relaxes it, and the stage's
// best choice then, so the user can judge which rule to give up.
#pragma once

#include <string>
#include <vector>

#include "sim/choose/stage_candidates.h"

namespace morvane::sim {

struct Relaxation {
  // As typed: "--r-max 220k", "--bias-balance 0", "--stage-error 1.3", or
  // "no --keep-capacitors".
  std::string option;
  std::string what;    // in words: "resistors up to 220 kΩ"
  StageChoice choice;  // the stage's best choice with the rule relaxed
};

// Each rule of `search` relaxed on its own, those that give the stage a
// faithful choice, in the order: the resistor range, the balance, the
// capacitors (kept, then their range), the stage error.
std::vector<Relaxation> Relaxations(const StageRoles& roles, const SallenKeyValues& file_values,
                                    const StageTarget& target, const StageSearch& search,
                                    const StageMiss& miss);

// A value the way a value option takes it: "220k", "1.5MEG", "4.7n", "680p".
std::string OptionValueText(double value, bool capacitor);

}  // namespace morvane::sim
