// The plot, as plain SVG: panels stacked in one picture, each drawn into a
// box the layout gives it, so another panel is one more entry in the list.
#pragma once

#include <string>
#include <vector>

#include "sim/report/svg_canvas.h"
#include "sim/study/analysis.h"

namespace morvane::sim {

struct PlotPicture {
  std::string svg;
  double width = 0, height = 0;
  std::vector<std::string> panels;  // the id of each panel's group, top to bottom
  std::vector<TextBox> texts;       // every text element, in document order
  TextBox legend_box;               // the legend's frame
  std::vector<std::string> legend;  // its lines
};

// From the top: the pass-band detail (every stable block, the ideal curve,
// the spread of the checked block and its STAT window), the full response,
// the exact block's phase and group delay, every stable block's output
// noise density, and the legend. Needs
// analysis.plot.
PlotPicture DrawPlot(const Analysis& analysis);

// DrawPlot's SVG text.
std::string GainPlotSvg(const Analysis& analysis);

}  // namespace morvane::sim
