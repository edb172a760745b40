// What --optimize reports: each re-chosen block's parts before and after,
// side by side, with the stages' errors, the check and the yield on the
// same trials; the parts list as CSV; all of it as JSON.
#pragma once

#include <string>

#include "sim/choose/optimize.h"

namespace morvane::sim {

std::string OptimizeTextReport(const OptimizeResult& result, const std::string& output);
std::string OptimizeJsonReport(const OptimizeResult& result, const std::string& output);
// block,stage,designator,value,series,tolerance; the value with its unit.
std::string PartsListCsv(const OptimizeResult& result);

}  // namespace morvane::sim
