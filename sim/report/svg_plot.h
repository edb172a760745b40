// The gain plot, as plain SVG.
#pragma once

#include <string>

#include "sim/study/analysis.h"

namespace morvane::sim {

// Gain in dB over a logarithmic frequency axis: every stable block, the ideal
// curve, the STAT window and the Monte Carlo spread of the checked block,
// with grid, axis labels and legend.
std::string GainPlotSvg(const Analysis& analysis);

}  // namespace morvane::sim
