// The report for people, on standard output.
#pragma once

#include <string>

#include "sim/study/analysis.h"

namespace morvane::sim {

std::string TextReport(const Analysis& analysis);

}  // namespace morvane::sim
