// The plot as a reader gets it: well-formed SVG with its panels, every text
// inside the canvas and the legend's lines inside its frame, by the layout's
// own boxes; its curves at the plot's resolution whatever the sweep.
#include "sim/report/svg_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "sim/read/circuit_reader.h"
#include "sim/read/mask_words.h"
#include "sim/report/safe_text.h"
#include "sim/study/plot_curves.h"
#include "tests/sim/design_fixture.h"
#include "tests/sim/output_checks.h"
#include "tests/sim/sim_run.h"

namespace morvane::sim {
namespace {

Analysis Plotted(const std::string& circuit, const std::string& name = "design.ckt",
                 int threads = 0) {
  AnalysisOptions options;
  options.threads = threads;
  options.monte_carlo.trials = 20;
  options.plot = true;
  options.spread_trials = 100;
  return Analyze(ReadCircuit(circuit, name), options, nullptr);
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Checks that hold for any plot; a file with a STAT check has the histogram.
void CheckLayout(const PlotPicture& picture, bool with_histogram = true) {
  std::vector<testing::XmlElement> elements;
  ASSERT_EQ(testing::XmlProblem(picture.svg, &elements), "");
  ASSERT_FALSE(elements.empty());
  EXPECT_EQ(elements[0].name, "svg");
  std::vector<std::string> panels;
  std::vector<std::string> texts;
  for (const testing::XmlElement& element : elements) {
    if (element.name == "g" && element.depth == 1 && element.attributes.count("id"))
      panels.push_back(element.attributes.at("id"));
    if (element.name == "text") texts.push_back(element.text);
  }
  std::vector<std::string> expected = {"pass-band-detail", "full-response", "phase-group-delay",
                                       "noise-density", "step-response"};
  if (with_histogram) expected.push_back("stat-gain-histogram");
  expected.push_back("legend");
  EXPECT_EQ(panels, expected);
  EXPECT_EQ(panels, picture.panels);
  // The boxes are those of the text elements written, one for one.
  ASSERT_EQ(texts.size(), picture.texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const TextBox& box = picture.texts[i];
    EXPECT_EQ(texts[i], box.text);
    EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= picture.width &&
                box.bottom <= picture.height)
        << "'" << box.text << "' at " << box.left << ".." << box.right << " x " << box.top << ".."
        << box.bottom << " on " << picture.width << " x " << picture.height;
    EXPECT_LT(box.left, box.right);
  }
  for (const TextBox& box : picture.texts) {
    if (!Has(picture.legend, box.text)) continue;
    EXPECT_TRUE(box.left >= picture.legend_box.left && box.right <= picture.legend_box.right &&
                box.top >= picture.legend_box.top && box.bottom <= picture.legend_box.bottom)
        << "'" << box.text << "' leaves the legend's frame";
  }
}

TEST(SvgPlot, EveryDesignKindKeepsItsTextsInside) {
  struct Case {
    testing::DesignRequest design;
    const char* checked;
    std::vector<std::string> legend;
  };
  for (const Case& c :
       {Case{{'L', 2, 10, 1000},
             "FSV1",
             {"FILT exact", "FSV5 E24 5 %", "FSV1 E96 1 %", "ideal Butterworth"}},
        Case{{'H', 2, 10, 1000},
             "FSV1",
             {"FILT exact", "STAT window of FSV1: 16 to 18 dB at 1 kHz"}},
        Case{{'H', 1, 900, 1000}, "FSV1", {"FSV5 E24 5 %: UNSTABLE, not drawn", "FSV1 E96 1 %"}},
        Case{{'L', 4, 100, 15000}, "FSV5", {"FSV5 E24 5 %", "phase of FILT exact (left scale)"}}}) {
    SCOPED_TRACE(std::string(1, c.design.kind) + " " + std::to_string(c.design.stages));
    const Analysis analysis = Plotted(Replace(testing::DesignedCircuitFile(c.design), "   FSV1  ;",
                                              std::string("   ") + c.checked + "  ;"));
    const PlotPicture picture = DrawPlot(analysis);
    CheckLayout(picture);
    for (const std::string& line : c.legend) EXPECT_TRUE(Has(picture.legend, line)) << line;
    const Spread& spread = *analysis.plot->spread;
    const std::string spread_line =
        std::string(c.checked) + (c.checked[3] == '1' ? " E96 1 %" : " E24 5 %") +
        " spread, 1 to 99 %: " + std::to_string(spread.trials - spread.unstable) +
        " of 100 Monte Carlo trials, " +
        (spread.unstable ? std::to_string(spread.unstable) + " unstable left out"
                         : std::string("none unstable"));
    EXPECT_TRUE(Has(picture.legend, spread_line)) << spread_line;
  }
}

// The mask's forbidden regions are shaded in the pass-band detail and the
// full response: above and below the pass band up to fp, above the stop
// band's limit from fs; the legend names the mask.
TEST(SvgPlot, TheMaskShadesItsForbiddenRegions) {
  AnalysisOptions options;
  options.monte_carlo.trials = 20;
  options.plot = true;
  options.spread_trials = 50;
  options.mask = ParseMaskWords("--mask", "fp=500 ap=1 fs=4k as=30 gain=20");
  const Analysis analysis =
      Analyze(ReadCircuit(testing::DesignedCircuitFile({'L', 2, 10, 1000}), "m.ckt"), options,
              nullptr);
  const PlotPicture picture = DrawPlot(analysis);
  CheckLayout(picture);
  EXPECT_TRUE(Has(picture.legend, "mask fp=500 Hz ap=1 dB fs=4 kHz as=30 dB: the forbidden "
                                  "regions shaded"));
  std::vector<testing::XmlElement> elements;
  ASSERT_EQ(testing::XmlProblem(picture.svg, &elements), "");
  // Per panel, the shaded rectangles' left and right ends and their limits.
  std::map<std::string, std::vector<testing::XmlElement>> shaded;
  std::string panel, group_fill;
  for (const testing::XmlElement& element : elements) {
    if (element.name == "g" && element.depth == 1)
      panel = element.attributes.count("id") ? element.attributes.at("id") : "";
    if (element.name == "g" && element.depth == 2)
      group_fill = element.attributes.count("fill") ? element.attributes.at("fill") : "";
    if (element.name == "rect" && element.depth == 3 && group_fill == "#7f3f00")
      shaded[panel].push_back(element);
  }
  ASSERT_EQ(shaded["pass-band-detail"].size(), 2u) << "the stop band lies past the detail";
  ASSERT_EQ(shaded["full-response"].size(), 3u);
  // The detail runs from 100 Hz to 2 kHz across 80 to 880: fp = 500 Hz at 80 + 800 log10(5) / log10(20).
  const double fp_x = 80 + 800 * std::log10(5.0) / std::log10(20.0);
  for (const testing::XmlElement& rect : shaded["pass-band-detail"]) {
    const double right = std::stod(rect.attributes.at("x")) + std::stod(rect.attributes.at("width"));
    EXPECT_NEAR(right, fp_x, 0.01);
  }
  // In the full response (10 Hz to 20 kHz) the stop band's starts at fs = 4 kHz.
  const testing::XmlElement& stop = shaded["full-response"].back();
  EXPECT_NEAR(std::stod(stop.attributes.at("x")), 80 + 800 * std::log10(400.0) / std::log10(2000.0),
              0.01);
  for (const char* id : {"pass-band-detail", "full-response"}) EXPECT_TRUE(shaded.count(id)) << id;
  // Without a mask there is no shading.
  options.mask.reset();
  const std::string plain = DrawPlot(Analyze(
      ReadCircuit(testing::DesignedCircuitFile({'L', 2, 10, 1000}), "m.ckt"), options, nullptr)).svg;
  EXPECT_EQ(plain.find("#7f3f00"), std::string::npos);
}

TEST(SvgPlot, TheDetailPanelIsAroundTheCorner) {
  EXPECT_EQ(PassBandDetail('L', 1000).low_hz, 100);
  EXPECT_EQ(PassBandDetail('L', 1000).high_hz, 2000);
  EXPECT_EQ(PassBandDetail('H', 1000).low_hz, 500);
  EXPECT_EQ(PassBandDetail('H', 1000).high_hz, 10000);
}

// A long odd name is cut to the canvas, and an unstable exact block leaves
// its phase panel saying so.
TEST(SvgPlot, ALongNameAndAnUnstableExactBlockStayInside) {
  std::string circuit =
      Replace(testing::DesignedCircuitFile({'H', 1, 900, 1000}), "   FSV1  ;", "   FSV5  ;");
  // The unstable E24 block made the exact one.
  circuit = Replace(Replace(circuit, "FILT : 2POR", "FILX : 2POR"), "FSV5 : 2POR", "FILT : 2POR");
  circuit = Replace(circuit, "   FSV5  ;", "   FILT  ;");
  const Analysis analysis = Plotted(circuit, std::string(300, 'x') + "\x1b[2J.ckt");
  ASSERT_TRUE(analysis.blocks[analysis.exact].unstable);
  const PlotPicture picture = DrawPlot(analysis);
  CheckLayout(picture);
  bool said = false;
  for (const TextBox& box : picture.texts)
    said = said || box.text == "FILT exact is UNSTABLE: no phase or group delay to show";
  EXPECT_TRUE(said);
}

// A sweep of 100 000 points: the plot's curves and spread stay at its own
// few hundred points, and so does the file.
TEST(SvgPlot, ALongSweepIsPlottedAtThePlotsResolution) {
  const Analysis analysis = Plotted(Replace(testing::DesignedCircuitFile({'L', 2, 10, 1000}),
                                            "ESTP 10 20000 100", "ESTP 10 20000 100000"));
  ASSERT_EQ(analysis.frequencies.size(), 100001u);
  const PlotCurves& plot = *analysis.plot;
  EXPECT_EQ(plot.hz.size(), static_cast<std::size_t>(kPlotPoints));
  EXPECT_EQ(plot.spread->low_db.size(), plot.hz.size());
  EXPECT_EQ(plot.block_db[0].size(), plot.hz.size());
  EXPECT_EQ(plot.hz.front(), 10);
  EXPECT_EQ(plot.hz.back(), 20000);
  const PlotPicture picture = DrawPlot(analysis);
  CheckLayout(picture);
  EXPECT_LT(picture.svg.size(), 150000u);
}

// The histogram counts the spread's stable trials at the check frequency
// and says how many fall in the window; without a STAT check there is none.
TEST(SvgPlot, TheHistogramCountsTheSpreadsTrialsInTheWindow) {
  const Analysis analysis = Plotted(testing::DesignedCircuitFile({'H', 1, 900, 1000}));
  const PlotCurves& plot = *analysis.plot;
  ASSERT_GT(plot.spread->unstable, 0);
  EXPECT_EQ(plot.stat_gain_db.size(),
            static_cast<std::size_t>(plot.spread->trials - plot.spread->unstable));
  const Window& window = analysis.stat->nominal.front().window;
  EXPECT_EQ(plot.stat_hz, window.frequency);
  int inside = 0;
  for (double db : plot.stat_gain_db) inside += db >= window.low_db && db <= window.high_db;
  const PlotPicture picture = DrawPlot(analysis);
  CheckLayout(picture);
  const std::string title = "STAT gain of FSV1 E96 1 % at 1 kHz over " +
                            std::to_string(plot.stat_gain_db.size()) +
                            " spread trials: " + std::to_string(inside) + " in the window";
  bool said = false;
  for (const TextBox& box : picture.texts) said = said || box.text == title;
  EXPECT_TRUE(said) << title;

  std::string circuit = testing::DesignedCircuitFile({'L', 2, 10, 1000});
  circuit = circuit.substr(0, circuit.find("STAT"));
  const PlotPicture plain = DrawPlot(Plotted(circuit));
  CheckLayout(plain, false);
}

// Every stable block's step response over the longest of their windows,
// the one each block's own figures were read over where it is the longest;
// an unstable block has none, and the title gives the exact block's figures.
TEST(SvgPlot, TheStepPanelShowsEveryStableBlockOnOneAxis) {
  const Analysis analysis = Plotted(testing::DesignedCircuitFile({'H', 1, 900, 1000}));
  const PlotCurves& plot = *analysis.plot;
  ASSERT_EQ(plot.step_time_s.size(), static_cast<std::size_t>(kStepCurveIntervals) + 1);
  EXPECT_DOUBLE_EQ(plot.step_time_s.back(), LongestStepWindow(analysis));
  for (std::size_t b = 0; b < analysis.blocks.size(); ++b) {
    const BlockResult& block = analysis.blocks[b];
    SCOPED_TRACE(block.name);
    EXPECT_EQ(block.step.computed, !block.unstable);
    if (block.unstable) {
      EXPECT_TRUE(plot.step_output[b].empty());
      continue;
    }
    ASSERT_EQ(plot.step_output[b].size(), plot.step_time_s.size());
    if (block.step.window_s != plot.step_time_s.back()) continue;
    for (std::size_t i = 0; i < block.step.output.size(); ++i)
      EXPECT_NEAR(plot.step_output[b][i], block.step.output[i], 1e-12 * block.step.height);
  }
  const PlotPicture picture = DrawPlot(analysis);
  CheckLayout(picture);
  const StepResponse& exact = analysis.blocks[analysis.exact].step;
  char figure[32];
  std::snprintf(figure, sizeof figure, "%.2f", exact.overshoot_percent);
  const std::string title = std::string("Step response, 1 V in: FILT exact undershoots ") + figure +
                            " %, settled to 1 % by ";
  bool said = false;
  for (const TextBox& box : picture.texts) said = said || box.text.rfind(title, 0) == 0;
  EXPECT_TRUE(said) << title;
}

// The spread is shared out over threads in slices of frequencies; the
// picture must not show it, even with unstable trials left out.
TEST(SvgPlot, ThreadsDoNotChangeThePicture) {
  const std::string circuit = testing::DesignedCircuitFile({'H', 1, 900, 1000});
  const Analysis one = Plotted(circuit, "design.ckt", 1);
  ASSERT_GT(one.plot->spread->unstable, 0);
  for (int threads : {2, 3, 8})
    EXPECT_EQ(DrawPlot(Plotted(circuit, "design.ckt", threads)).svg, DrawPlot(one).svg) << threads;
}

}  // namespace
}  // namespace morvane::sim
