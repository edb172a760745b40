// What --optimize reports: each tagged block's parts before and after, side
// by side, with the stages' errors, the check and the yield on the same
// trials and the paired test between them; the parts list to order from as
// CSV; all of it as JSON.
#pragma once

#include <string>

#include "sim/choose/optimize.h"

namespace morvane::sim {

std::string OptimizeTextReport(const OptimizeResult& result, const std::string& output);
std::string OptimizeJsonReport(const OptimizeResult& result, const std::string& output);
// One line per distinct part per tagged block, the exact block's apart:
// block,section,kind,value,series,tolerance,dielectric,quantity,designators,lines,note
std::string PartsListCsv(const OptimizeResult& result);

// One line per block kept for want of a faithful choice or because it
// cannot be chosen for, as a warning: "block FSV5 kept: ...".
std::vector<std::string> KeptBlockNotes(const OptimizeResult& result);

}  // namespace morvane::sim
