// The whole report as one JSON object, for scripts.
#pragma once

#include <string>

#include "sim/study/analysis.h"

namespace morvane::sim {

// Starts with "format_version" (raised when a key changes meaning or goes
// away) and the program's name and version; each block carries its parts.
std::string JsonReport(const Analysis& analysis, const CircuitFile& file,
                       const std::string& program_version);

}  // namespace morvane::sim
