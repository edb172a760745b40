// One page to share (--html): the whole report of a file as one HTML file
// that needs nothing else, no script, no style sheet, no picture beside it
// (the plot and the schematic inline as SVG), readable on a screen and in
// print.
#pragma once

#include <string>

#include "sim/read/circuit.h"
#include "sim/study/analysis.h"

namespace morvane::sim {

// Needs analysis.plot. A file the schematic cannot draw gets the reason in
// the schematic's place.
std::string HtmlPage(const Analysis& analysis, const CircuitFile& file,
                     const std::string& program_version);

}  // namespace morvane::sim
