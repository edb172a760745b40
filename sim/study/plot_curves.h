// What the plot draws, worked out at the plot's own resolution: a few
// hundred frequencies whatever the sweep, so a long sweep costs the plot
// nothing and a short one does not make it coarse.
#pragma once

#include <optional>
#include <vector>

#include "sim/read/circuit.h"
#include "sim/solve/block_model.h"
#include "sim/study/analysis.h"
#include "sim/trials/monte_carlo.h"

namespace morvane::sim {

// The frequencies the plot's curves are drawn through.
inline constexpr int kPlotPoints = 300;

// Around the corner: a low-pass from Fc/10 to 2 Fc, a high-pass the mirror
// (Fc/2 to 10 Fc).
FrequencyRange PassBandDetail(char kind, double fc);

// The curves of an analysed file; the spread is drawn from its own trials
// (seed one past the yield run's), on `threads` threads (0: the cores), the
// same for any number. Throws CircuitError when a block cannot
// be solved at a plotted frequency.
PlotCurves StudyPlot(const CircuitFile& file, const std::vector<BlockModel>& models,
                     const Analysis& analysis, SolveMode mode, int spread_trials, int threads,
                     const Progress& progress);

}  // namespace morvane::sim
