// The whole report as one JSON object, for scripts.
#pragma once

#include <string>

#include "sim/study/analysis.h"

namespace morvane::sim {

std::string JsonReport(const Analysis& analysis);

}  // namespace morvane::sim
