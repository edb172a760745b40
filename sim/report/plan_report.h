// What --plan reports: the order the mask needs, the range of Fc, the Fc it
// proposes with its margins, and the answers that make morvane write the
// file; as text or as JSON.
#pragma once

#include <string>

#include "sim/choose/filter_plan.h"

namespace morvane::sim {

std::string PlanTextReport(const FilterPlan& plan);
std::string PlanJsonReport(const FilterPlan& plan, const std::string& program_version);

// The words of --mask that check the written file against the same mask.
std::string MaskOptionWords(const MaskRequirement& mask);

}  // namespace morvane::sim
