/*
 * Draws the analysis's curves as one tall SVG picture. DrawPlot builds a list of panels, adds up
 * their heights for the SVG header, then runs their draw functions from top to bottom on one
 * shared Canvas. Inside a panel an axes object turns frequency, time, gain or counts into pixels;
 * Frame sets the clip area and heading, the grid goes down first, shading and curves over it, then
 * the border and the axis titles. A block's colour follows from its index in the analysis, so
 * curves and legend agree. The curves must have been worked out beforehand, in analysis.plot.
 */
#include "sim/report/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "platform/utf8.h"
#include "sim/read/engineering_text.h"
#include "sim/read/text_util.h"
#include "sim/report/block_label.h"
#include "sim/report/safe_text.h"
#include "sim/report/svg_canvas.h"

namespace morvane::sim {
namespace {

constexpr double kWidth = 960;
constexpr double kLeft = 80, kRight = 880;  // every panel's plotting area, left to right
constexpr double kFloorBelowPassBand = 100;  // dB shown below the pass band in the full response

// Indexed by a block's place in the analysis, modulo 6, so a block keeps its colour from panel to
// panel and a seventh repeats the first. The 6 is written out at the places of use: a change to
// the number of colours has to be made there too.
const char* const kColours[] = {"#1f77b4", "#e6550d", "#2ca02c", "#9467bd", "#8c564b", "#17becf"};
constexpr const char* kWindowColour = "#d62728";
constexpr const char* kIdealColour = "#111111";
constexpr const char* kDelayColour = "#9467bd";

// To 0.01 dB, and no "-0.00" for a hair below zero.
std::string Hundredths(double value) {
  // The test is on the rounded text, not the value: -0.004 prints as "-0.00" and becomes "0.00",
  // while -0.006 keeps its sign as "-0.01".
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return std::string(buffer) == "-0.00" ? "0.00" : buffer;
}

// "500 Hz", "2 kHz": for text, where the axis labels' "2k" would be terse.
std::string Hertz(double hz) {
  if (hz >= 1e6) return ShortText(hz / 1e6, 4) + " MHz";
  if (hz >= 1e3) return ShortText(hz / 1e3, 4) + " kHz";
  return ShortText(hz, 4) + " Hz";
}

std::string FrequencyLabel(double hz) {
  if (hz >= 1e6) return ShortText(hz / 1e6, 3) + "M";
  if (hz >= 1e3) return ShortText(hz / 1e3, 3) + "k";
  return ShortText(hz, 3);
}

// A plotting area: log frequency across, a linear value up.
class Axes {
 public:
  // Keeps the range as base-10 logarithms, so both frequencies must be above zero and differ, and
  // low must differ from high: X and Y divide by these spans.
  Axes(double top, double bottom, FrequencyRange range, double low, double high)
      : top_(top),
        bottom_(bottom),
        x0_(std::log10(range.low_hz)),
        x1_(std::log10(range.high_hz)),
        y0_(low),
        y1_(high) {}
  // Equal ratios of frequency take equal widths. With a range of 10 Hz to 1 kHz, 100 Hz is (2 - 1)
  // / (3 - 1) = 0.5 of the way, at 80 + 0.5 * 800 = 480. A value outside the range lands outside
  // the area; nothing is clamped here.
  double X(double hz) const {
    return kLeft + (std::log10(hz) - x0_) / (x1_ - x0_) * (kRight - kLeft);
  }
  // SVG's y grows downward, so a larger value is taken further off the bottom edge.
  double Y(double value) const { return bottom_ - (value - y0_) / (y1_ - y0_) * (bottom_ - top_); }
  double top() const { return top_; }
  double bottom() const { return bottom_; }
  double low() const { return y0_; }
  double high() const { return y1_; }
  // Recovered from the stored logarithm, so it can differ from the given frequency in the last
  // digits. Inside allows one part in a billion for that, which keeps a grid line or a sample that
  // sits exactly on an edge.
  double f_low() const { return std::pow(10, x0_); }
  double f_high() const { return std::pow(10, x1_); }
  bool Inside(double hz) const { return hz >= f_low() * (1 - 1e-9) && hz <= f_high() * (1 + 1e-9); }

 private:
  double top_, bottom_, x0_, x1_, y0_, y1_;
};

// The round step for about `lines` grid lines over `span`.
double RoundStep(double span, int lines) {
  // The first step in the list that cuts the span into no more than `lines` parts wins. A span of
  // 9 dB with 8 lines fails at 0.5 (18 parts) and 1 (9 parts) and takes 2. A span of more than 100
  // times `lines` falls through to 200, whose count is no longer bounded by `lines`. NiceStep is
  // the variant without a fixed list.
  for (double step : {0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0})
    if (span / step <= lines) return step;
  return 200;
}

void FrequencyGrid(Canvas& canvas, const Axes& axes, bool labelled) {
  canvas.svg << "<g stroke=\"#e0e0e0\" stroke-width=\"1\">\n";
  // Starts at the power of ten at or below the left edge, which may itself lie outside: for a
  // range from 20 Hz the decade of 10 Hz is entered, its first line is skipped by Inside, and 20,
  // 30 and so on are drawn.
  for (int decade = static_cast<int>(std::floor(std::log10(axes.f_low())));
       std::pow(10, decade) <= axes.f_high(); ++decade)
    for (int m = 1; m <= 9; ++m) {
      const double f = m * std::pow(10, decade);
      if (!axes.Inside(f)) continue;
      canvas.svg << "<line x1=\"" << Fixed(axes.X(f)) << "\" y1=\"" << Fixed(axes.top())
                 << "\" x2=\"" << Fixed(axes.X(f)) << "\" y2=\"" << Fixed(axes.bottom()) << "\""
                 << (m == 1 ? " stroke=\"#a6a6a6\"" : "") << "/>\n";
    }
  // The group is closed before any label is written, because text inside it would inherit the grey
  // stroke. The other grids keep to the same order.
  canvas.svg << "</g>\n";
  // Decades are labelled; a short range also gets 2 and 5 within each decade.
  const bool short_range = axes.f_high() / axes.f_low() < 200;
  for (int decade = static_cast<int>(std::floor(std::log10(axes.f_low())));
       std::pow(10, decade) <= axes.f_high(); ++decade)
    for (int m : {1, 2, 5}) {
      const double f = m * std::pow(10, decade);
      if (!axes.Inside(f) || (m != 1 && !short_range)) continue;
      if (labelled)
        canvas.Text(axes.X(f), axes.bottom() + 18, FrequencyLabel(f), Canvas::Anchor::kMiddle);
    }
}

// Grid lines at round values, and at 0 dB and the pass-band gain when they
// fall inside; labels on the left.
void GainGrid(Canvas& canvas, const Axes& axes, double passband_db) {
  const double step = RoundStep(axes.high() - axes.low(), 8);
  std::vector<double> values;
  // Starts at the first multiple of the step at or above the lower edge. With a pass band of 20 dB
  // the detail panel spans 14 to 23 dB and gets 14, 16, 18, 20 and 22. The 1e-9 keeps a line on
  // the edge itself when the division comes out a hair above a whole number.
  for (double db = std::ceil(axes.low() / step - 1e-9) * step; db <= axes.high() + 1e-9; db += step)
    values.push_back(db);
  canvas.svg << "<g stroke=\"#e0e0e0\" stroke-width=\"1\">\n";
  for (double db : values)
    canvas.svg << "<line x1=\"" << kLeft << "\" y1=\"" << Fixed(axes.Y(db)) << "\" x2=\"" << kRight
               << "\" y2=\"" << Fixed(axes.Y(db)) << "\""
               << (std::fabs(db) < 1e-9 ? " stroke=\"#a6a6a6\"" : "") << "/>\n";
  canvas.svg << "</g>\n";
  // In the detail panel 230 pixels cover 9 dB, about 25.6 to the dB, so a round label within
  // roughly 0.5 dB of the pass band gives way. Its grid line is still drawn, since the lines come
  // from the loop before.
  for (double db : values) {
    // The pass-band line has its own label; a round one right beside it would collide.
    if (std::isfinite(passband_db) && std::fabs(axes.Y(db) - axes.Y(passband_db)) < kFontSize)
      continue;
    canvas.Text(kLeft - 8, axes.Y(db) + 4, ShortText(db, 4), Canvas::Anchor::kEnd);
  }
  // The pass-band line is dashed and its label bold and to 0.01 dB, as the value is rarely round.
  // Outside the axes neither is drawn.
  if (std::isfinite(passband_db) && passband_db >= axes.low() && passband_db <= axes.high()) {
    const double y = axes.Y(passband_db);
    canvas.svg << "<line x1=\"" << kLeft << "\" y1=\"" << Fixed(y) << "\" x2=\"" << kRight
               << "\" y2=\"" << Fixed(y)
               << "\" stroke=\"#7f7f7f\" stroke-width=\"1\" stroke-dasharray=\"2 3\"/>\n";
    canvas.Text(kLeft - 8, y + 4, Hundredths(passband_db), Canvas::Anchor::kEnd,
                " font-weight=\"bold\"");
  }
}

// The result is meant to go inside a group clipped to the panel, since points may lie past the
// frame. `values` must have an entry for each frequency in `hz`.
std::string Polyline(const Axes& axes, const std::vector<double>& hz,
                     const std::vector<double>& values, const std::string& style) {
  std::ostringstream points;
  for (std::size_t i = 0; i < hz.size(); ++i) {
    // Just past either end is enough to reach the edge; the clip does the rest.
    const bool near = axes.Inside(hz[i]) || (i + 1 < hz.size() && axes.Inside(hz[i + 1])) ||
                      (i > 0 && axes.Inside(hz[i - 1]));
    // A value that is not finite is left out of the point list, so its finite neighbours are
    // joined straight across the gap. DrawNoise relies on this when it passes NAN for a density
    // that has no logarithm.
    if (!near || !std::isfinite(values[i])) continue;
    // A deep null may lie thousands of pixels below the frame. Cut to 50 pixels past it, the line
    // still leaves the visible area, while the coordinates stay small.
    const double y = std::clamp(axes.Y(values[i]), axes.top() - 50, axes.bottom() + 50);
    points << Fixed(axes.X(hz[i])) << "," << Fixed(y) << " ";
  }
  return "<polyline points=\"" + points.str() + "\" fill=\"none\" stroke-linejoin=\"round\" " +
         style + "/>\n";
}

std::string Band(const Axes& axes, const std::vector<double>& hz, const Spread& spread,
                 const std::string& colour) {
  std::ostringstream points;
  // Both edges of the band go through this one function, so they share the same cut at 50 pixels
  // past the frame and the same skipping of values that are not finite.
  auto point = [&](std::size_t i, double db) {
    if (!std::isfinite(db)) return;
    points << Fixed(axes.X(hz[i])) << ","
           << Fixed(std::clamp(axes.Y(db), axes.top() - 50, axes.bottom() + 50)) << " ";
  };
  // The outline runs left to right along the upper limit, then right to left along the lower one;
  // SVG closes the polygon at the left end. Walking both in the same direction would make the
  // outline cross itself.
  for (std::size_t i = 0; i < hz.size(); ++i) point(i, spread.high_db[i]);
  // The index is unsigned, so it is tested before it is decremented: the body sees size - 1 down
  // to 0, and an empty list gives no pass at all.
  for (std::size_t i = hz.size(); i-- > 0;) point(i, spread.low_db[i]);
  return "<polygon points=\"" + points.str() + "\" fill=\"" + colour +
         "\" fill-opacity=\"0.25\" stroke=\"none\"/>\n";
}

// The pass-band gain the panels are drawn around: the exact block's, else
// the design's.
double PassBand(const Analysis& analysis) {
  // The measured gain is used if the exact block is stable and has one. Otherwise a complete
  // header's gain, a plain ratio, is turned into decibels: 10 gives 20 dB. With neither, the
  // panels centre on 0 dB. The vertical scales of both gain panels hang on this value.
  const BlockResult& exact = analysis.blocks[analysis.exact];
  if (!exact.unstable && std::isfinite(exact.passband_db)) return exact.passband_db;
  if (analysis.header.complete()) return 20 * std::log10(analysis.header.gain);
  return 0;
}

// One panel of the picture: its height, and how it draws into its top.
struct Panel {
  // Used as the id of the panel's SVG group and handed back in PlotPicture::panels. It has to
  // differ between panels.
  std::string id;
  // The distance from this panel's top to the next one's. It is needed before drawing, because the
  // SVG header states the whole picture's height.
  double height = 0;
  // These functions hold references to the analysis, so they may be called only while it lives;
  // DrawPlot builds and runs them within one call. The `top` they get is 10 pixels below the
  // panel's own.
  std::function<void(Canvas&, double top)> draw;
};

// Defines the clip rectangle under the name id + "-area", which the curve groups refer to by
// url(#...). Some of those groups spell the name out, so an id changed here has to be changed
// there as well. The title's baseline is 8 pixels above the area, in the space the callers leave.
void Frame(Canvas& canvas, double top, double bottom, const std::string& id,
           const std::string& title) {
  canvas.svg << "<defs><clipPath id=\"" << id << "-area\"><rect x=\"" << kLeft << "\" y=\""
             << Fixed(top) << "\" width=\"" << kRight - kLeft << "\" height=\""
             << Fixed(bottom - top) << "\"/></clipPath></defs>\n";
  canvas.Text(kLeft, top - 8, title, Canvas::Anchor::kStart, " font-weight=\"bold\"");
}

// SVG paints in document order, so the callers draw this after the curves: the frame's line then
// lies over the curve ends cut at the edge.
void Border(Canvas& canvas, double top, double bottom) {
  canvas.svg << "<rect x=\"" << kLeft << "\" y=\"" << Fixed(top) << "\" width=\"" << kRight - kLeft
             << "\" height=\"" << Fixed(bottom - top) << "\" fill=\"none\" stroke=\"#555555\"/>\n";
}

void Border(Canvas& canvas, const Axes& axes) { Border(canvas, axes.top(), axes.bottom()); }

// The blocks, the ideal curve and the spread, clipped to the axes.
void GainCurves(Canvas& canvas, const Analysis& analysis, const Axes& axes, const std::string& id) {
  const PlotCurves& plot = *analysis.plot;
  canvas.svg << "<g clip-path=\"url(#" << id << "-area)\">\n";
  // The spread goes first so that the block curves and the dashed ideal stay visible over it. It
  // takes the colour of the block it was worked out for.
  if (plot.spread)
    canvas.svg << Band(axes, plot.hz, *plot.spread, kColours[analysis.stat_block % 6]);
  // block_db needs an entry for each block of the analysis, even one without a curve; an empty
  // entry means there is nothing to draw. The colour goes by the index, so a block left out does
  // not shift the colours of those after it.
  for (std::size_t b = 0; b < analysis.blocks.size(); ++b)
    if (!plot.block_db[b].empty())
      canvas.svg << Polyline(axes, plot.hz, plot.block_db[b],
                             std::string("stroke=\"") + kColours[b % 6] + "\" stroke-width=\"2\"");
  if (!plot.ideal_db.empty())
    canvas.svg << Polyline(axes, plot.hz, plot.ideal_db,
                           std::string("stroke=\"") + kIdealColour +
                               "\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"");
  canvas.svg << "</g>\n";
}

void StatWindows(Canvas& canvas, const Analysis& analysis, const Axes& axes,
                 const std::string& id) {
  if (!analysis.stat) return;
  canvas.svg << "<g clip-path=\"url(#" << id << "-area)\" fill=\"none\" stroke=\"" << kWindowColour
             << "\" stroke-width=\"2\">\n";
  for (const WindowResult& w : analysis.stat->nominal) {
    // y_high belongs to the higher gain and is the smaller number, so the box starts there and its
    // height is y_low - y_high. The box is centred on the check frequency and is a fixed 14 pixels
    // wide. Its height is at least 1 pixel, as SVG does not draw a rectangle of zero height.
    const double x = axes.X(w.window.frequency), y_high = axes.Y(w.window.high_db),
                 y_low = axes.Y(w.window.low_db);
    canvas.svg << "<rect x=\"" << Fixed(x - 7) << "\" y=\"" << Fixed(y_high)
               << "\" width=\"14\" height=\"" << Fixed(std::max(y_low - y_high, 1.0)) << "\"/>\n";
  }
  canvas.svg << "</g>\n";
}

constexpr const char* kMaskColour = "#7f3f00";

// One forbidden region of the mask, from low_hz to high_hz and from one
// gain to the other, cut to a little past the axes (the clip does the rest).
void ForbiddenRegion(Canvas& canvas, const Axes& axes, double low_hz, double high_hz, double low_db,
                     double high_db) {
  // Clamping to 10 pixels past the frame turns the open ends, 1000 dB beyond the axes, into
  // ordinary coordinates. A region wholly off one side has both its edges clamped to the same
  // place and is dropped by the test below.
  const double left = std::clamp(axes.X(low_hz), kLeft - 10, kRight + 10);
  const double right = std::clamp(axes.X(high_hz), kLeft - 10, kRight + 10);
  const double top = std::clamp(axes.Y(high_db), axes.top() - 10, axes.bottom() + 10);
  const double bottom = std::clamp(axes.Y(low_db), axes.top() - 10, axes.bottom() + 10);
  if (right <= left || bottom <= top) return;
  canvas.svg << "<rect x=\"" << Fixed(left) << "\" y=\"" << Fixed(top) << "\" width=\""
             << Fixed(right - left) << "\" height=\"" << Fixed(bottom - top) << "\"/>\n";
}

// The mask's forbidden regions, shaded: above and below the pass band's
// limits over the band judged, above the stop band's limit over its.
void MaskRegions(Canvas& canvas, const Analysis& analysis, const Axes& axes,
                 const std::string& id) {
  if (!analysis.mask) return;
  const JudgedMask& mask = *analysis.mask;
  // With a gain of 20 dB, ap = 0.5 and as = 40, the shading covers everything above 20.5 and below
  // 19.5 dB over the pass band, and above -20 dB over the stop band. `above` and `below` lie so
  // far out that those regions reach the edge of the panel.
  const double g = mask.gain_db, above = axes.high() + 1000, below = axes.low() - 1000;
  canvas.svg << "<g clip-path=\"url(#" << id << "-area)\" fill=\"" << kMaskColour
             << "\" fill-opacity=\"0.14\" stroke=\"none\">\n";
  ForbiddenRegion(canvas, axes, mask.pass.low_hz, mask.pass.high_hz, g + mask.requirement.ap,
                  above);
  ForbiddenRegion(canvas, axes, mask.pass.low_hz, mask.pass.high_hz, below,
                  g - mask.requirement.ap);
  ForbiddenRegion(canvas, axes, mask.stop.low_hz, mask.stop.high_hz, g - mask.requirement.as,
                  above);
  canvas.svg << "</g>\n";
}

// The title is turned about its own anchor point, halfway up the area, so it stays centred
// whatever its length. An empty colour adds no fill attribute and leaves the picture's default
// text colour.
void YTitle(Canvas& canvas, const Axes& axes, const std::string& title, bool right = false,
            const std::string& colour = "") {
  const double x = right ? kWidth - 14 : 22;
  canvas.Text(x, (axes.top() + axes.bottom()) / 2, title, Canvas::Anchor::kMiddle,
              colour.empty() ? "" : " fill=\"" + colour + "\"", true);
}

// A horizontal axis title, centred under the plotting area.
void XTitle(Canvas& canvas, double bottom, const std::string& title) {
  canvas.Text((kLeft + kRight) / 2, bottom + 36, title, Canvas::Anchor::kMiddle);
}

void DrawDetail(Canvas& canvas, const Analysis& analysis, double top) {
  const double g = PassBand(analysis);
  // The 20 pixels above the axes hold the heading. Counted from the panel's own top, the area runs
  // from 30 to 260 and the frequency labels sit at 278, within the height of 290 that DetailPanel
  // gives. The scale reaches further down than up, 6 dB against 3, which keeps a point 3 dB below
  // the pass band well in view.
  const Axes axes(top + 20, top + 250, analysis.plot->detail, g - 6, g + 3);
  Frame(canvas, axes.top(), axes.bottom(), "pass-band-detail",
        "Pass band in detail: " + Hertz(axes.f_low()) + " to " + Hertz(axes.f_high()) +
            ", pass-band gain " + Hundredths(g) + " dB");
  FrequencyGrid(canvas, axes, true);
  GainGrid(canvas, axes, g);
  MaskRegions(canvas, analysis, axes, "pass-band-detail");
  GainCurves(canvas, analysis, axes, "pass-band-detail");
  StatWindows(canvas, analysis, axes, "pass-band-detail");
  Border(canvas, axes);
  YTitle(canvas, axes, "Gain (dB)");
}

Panel DetailPanel(const Analysis& analysis) {
  // Captures the analysis by reference and does no drawing yet; the other panel builders follow
  // the same pattern.
  return {"pass-band-detail", 290,
          [&analysis](Canvas& canvas, double top) { DrawDetail(canvas, analysis, top); }};
}

// The full response's gain scale, in tens of dB: 5 dB of room above the
// highest block, down to the lowest but no further than a floor below the
// pass band, and 20 dB at least.
struct GainScale {
  double low = 0, high = 0;
  double lowest = 0;  // of every block's finite gains and the pass band
};

GainScale FullResponseScale(const PlotCurves& plot, double passband_db) {
  // Starting from the pass band keeps it on the scale even if no block has a finite gain.
  double highest = passband_db, lowest = passband_db;
  for (const auto& curve : plot.block_db)
    for (double db : curve)
      if (std::isfinite(db)) {
        highest = std::max(highest, db);
        lowest = std::min(lowest, db);
      }
  // For a pass band of 20 dB, a highest gain of 20.3 and a lowest of -95, high is 30 and the floor
  // is -80. The lowest gain alone would ask for -100, so the floor wins and low is -80. A response
  // flat at 0 dB gives high = 10 and low = -10 by the 20 dB minimum.
  const double high = std::ceil((highest + 5) / 10) * 10;
  const double floor = std::floor((passband_db - kFloorBelowPassBand) / 10) * 10;
  const double low = std::min(std::max(std::floor(lowest / 10) * 10, floor), high - 20);
  return {low, high, lowest};
}

void DrawFullResponse(Canvas& canvas, const Analysis& analysis, double top) {
  const double g = PassBand(analysis);
  const GainScale scale = FullResponseScale(*analysis.plot, g);
  const Axes axes(top + 20, top + 290, analysis.plot->sweep, scale.low, scale.high);
  Frame(canvas, axes.top(), axes.bottom(), "full-response", "Full response over the sweep");
  FrequencyGrid(canvas, axes, true);
  GainGrid(canvas, axes, g);
  MaskRegions(canvas, analysis, axes, "full-response");
  GainCurves(canvas, analysis, axes, "full-response");
  StatWindows(canvas, analysis, axes, "full-response");
  Border(canvas, axes);
  YTitle(canvas, axes, "Gain (dB)");
  // The scale stops at the floor although the curve goes on, so the panel says how far down it
  // really goes. In the example of -95 dB on a scale ending at -80, the note names both figures.
  if (scale.lowest < scale.low - 1e-9)
    canvas.Text(kLeft + 8, axes.bottom() - 8,
                "floor " + ShortText(scale.low, 4) + " dB: the response goes lower, down to " +
                    ShortText(std::round(scale.lowest), 4) + " dB",
                Canvas::Anchor::kStart, " fill=\"#555555\"");
  XTitle(canvas, axes.bottom(), "Frequency (Hz)");
}

Panel FullPanel(const Analysis& analysis) {
  return {"full-response", 330,
          [&analysis](Canvas& canvas, double top) { DrawFullResponse(canvas, analysis, top); }};
}

// The phase scale: whole steps of 45 degrees, or of 90 for a wide swing.
struct PhaseScale {
  double low = 0, high = 0, step = 0;
};

PhaseScale PhaseScaleOf(const std::vector<double>& phase_deg) {
  // The list must not be empty, as both iterators are dereferenced; DrawPhase returns before this
  // call when there is no phase.
  auto [phase_low, phase_high] = std::minmax_element(phase_deg.begin(), phase_deg.end());
  // RoundStep passes 45 once the swing exceeds 160 degrees, where steps of 20 would need more than
  // 8 parts. A phase from -350 to -10 therefore uses steps of 90 on a scale from -360 to 0. A
  // constant phase still gets one full step, so Y has a span to divide by.
  const double step = RoundStep(*phase_high - *phase_low, 8) >= 45 ? 90 : 45;
  const double low = std::floor(*phase_low / step) * step;
  const double high = std::max(std::ceil(*phase_high / step) * step, low + step);
  return {low, high, step};
}

// The group delay's scale, from 0 to a round step at or above the largest
// delay within the axes.
struct DelayScale {
  bool micro = false;  // in microseconds; else milliseconds
  double unit = 0;     // seconds per figure
  double step = 0, high = 0;
};

DelayScale DelayScaleOf(const PlotCurves& plot, const Axes& phase) {
  // Starting at 0 means that negative delays do not stretch the scale; that part of a curve is
  // clipped at the bottom edge. With no positive delay in range the scale becomes 0 to 0.5
  // microseconds.
  double delay_high = 0;
  for (std::size_t i = 0; i < plot.hz.size(); ++i)
    if (phase.Inside(plot.hz[i]) && std::isfinite(plot.exact_group_delay_s[i]))
      delay_high = std::max(delay_high, plot.exact_group_delay_s[i]);
  // Milliseconds unless that leaves the figures tiny.
  const bool micro = delay_high < 1e-3;
  const double unit = micro ? 1e-6 : 1e-3;
  // A largest delay of 0.32 ms counts as 320 microseconds: steps of 50 would make more than 5
  // parts, so the step is 100 and the scale ends at 400. The final max keeps the scale at one step
  // or more, so it does not collapse to zero height.
  const double step = RoundStep(std::max(delay_high / unit, 1e-9), 5);
  const double high = std::max(std::ceil(delay_high / unit / step) * step, step);
  return {micro, unit, step, high};
}

// Phase grid lines and their labels on the left, delay labels on the right.
void PhaseDelayGrid(Canvas& canvas, const Axes& phase, const PhaseScale& p, const Axes& delays,
                    const DelayScale& d) {
  canvas.svg << "<g stroke=\"#e0e0e0\" stroke-width=\"1\">\n";
  // Only the phase scale draws horizontal lines. The delay labels further down stand at their own
  // steps and need not meet a line, because the two scales are divided separately. The 1e-9 in the
  // loops keeps the top step when repeated addition drifts slightly past the end.
  for (double v = p.low; v <= p.high + 1e-9; v += p.step)
    canvas.svg << "<line x1=\"" << kLeft << "\" y1=\"" << Fixed(phase.Y(v)) << "\" x2=\"" << kRight
               << "\" y2=\"" << Fixed(phase.Y(v)) << "\"/>\n";
  canvas.svg << "</g>\n";
  for (double v = p.low; v <= p.high + 1e-9; v += p.step)
    canvas.Text(kLeft - 8, phase.Y(v) + 4, ShortText(v, 4), Canvas::Anchor::kEnd);
  for (double v = 0; v <= d.high + 1e-9; v += d.step)
    canvas.Text(kRight + 8, delays.Y(v) + 4, ShortText(v, 4), Canvas::Anchor::kStart,
                std::string(" fill=\"") + kDelayColour + "\"");
}

// The exact block's phase, solid, and its group delay, dashed, clipped to the axes.
void PhaseDelayCurves(Canvas& canvas, const Analysis& analysis, const Axes& phase,
                      const Axes& delays, const DelayScale& d) {
  const PlotCurves& plot = *analysis.plot;
  std::vector<double> delay;
  // The delay axes count in the unit DelayScaleOf chose, so the seconds are converted before
  // Polyline sees them. A value that is not finite stays so through the division and is skipped
  // there.
  for (double s : plot.exact_group_delay_s) delay.push_back(s / d.unit);
  canvas.svg << "<g clip-path=\"url(#phase-group-delay-area)\">\n"
             << Polyline(phase, plot.hz, plot.exact_phase_deg,
                         std::string("stroke=\"") + kColours[analysis.exact % 6] +
                             "\" stroke-width=\"2\"")
             << Polyline(delays, plot.hz, delay,
                         std::string("stroke=\"") + kDelayColour +
                             "\" stroke-width=\"2\" stroke-dasharray=\"8 3\"")
             << "</g>\n";
}

void DrawPhase(Canvas& canvas, const Analysis& analysis, double top) {
  const PlotCurves& plot = *analysis.plot;
  const std::string exact = BlockLabel(analysis.blocks[analysis.exact].name);
  const double axes_top = top + 20, axes_bottom = top + 250;
  Frame(canvas, axes_top, axes_bottom, "phase-group-delay", "Phase and group delay of " + exact);
  // The heading is already drawn, so an unstable block leaves a named panel with a message in
  // place of the axes. Returning here also protects PhaseScaleOf, which needs at least one value.
  if (plot.exact_phase_deg.empty()) {
    canvas.Text(kLeft + 8, axes_top + 24, exact + " is UNSTABLE: no phase or group delay to show");
    return;
  }
  const PhaseScale p = PhaseScaleOf(plot.exact_phase_deg);
  const Axes phase(axes_top, axes_bottom, plot.sweep, p.low, p.high);
  const DelayScale d = DelayScaleOf(plot, phase);
  // The same pixels and the same frequency range as the phase axes, with another vertical scale:
  // one frequency grid serves both curves.
  const Axes delays(axes_top, axes_bottom, plot.sweep, 0, d.high);
  FrequencyGrid(canvas, phase, true);
  PhaseDelayGrid(canvas, phase, p, delays, d);
  PhaseDelayCurves(canvas, analysis, phase, delays, d);
  Border(canvas, phase);
  // The scale titles take the colours of their curves, which tells the reader which side belongs
  // to which line.
  YTitle(canvas, phase, "Phase (degrees)", false, kColours[analysis.exact % 6]);
  YTitle(canvas, phase, d.micro ? "Group delay (\xC2\xB5s)" : "Group delay (ms)", true,
         kDelayColour);
  XTitle(canvas, axes_bottom, "Frequency (Hz)");
}

Panel PhasePanel(const Analysis& analysis) {
  return {"phase-group-delay", 300,
          [&analysis](Canvas& canvas, double top) { DrawPhase(canvas, analysis, top); }};
}

// A step of 1, 2 or 5 times a power of ten that cuts `span` into at most
// `lines` parts.
double NiceStep(double span, int lines) {
  // The span must be above zero, since its logarithm is taken. A span of 5 with 8 lines gives
  // rough = 0.625 and decade = 0.1; 0.1, 0.2 and 0.5 are too small, so the result is 10 * 0.1 = 1.
  // Unlike RoundStep this works for very small and very large spans alike, which times and
  // voltages need.
  const double rough = span / lines;
  const double decade = std::pow(10.0, std::floor(std::log10(rough)));
  for (double m : {1.0, 2.0, 5.0})
    if (m * decade >= rough * (1 - 1e-12)) return m * decade;
  return 10 * decade;
}

// Time across from 0, a linear value up.
struct TimeAxes {
  double top = 0, bottom = 0, end_s = 0, low = 0, high = 0;
  // end_s must be above zero, and high above low in Y; StepAxes sees to the latter.
  double X(double t) const { return kLeft + t / end_s * (kRight - kLeft); }
  double Y(double v) const { return bottom - (v - low) / (high - low) * (bottom - top); }
};

// The unit the time axis counts in: the one that puts the window's end
// between 1 and 1000.
struct TimeUnit {
  double seconds = 1;
  const char* name = "s";
};

// A window of 5 ms counts in "ms" and ends at 5 on the axis. The bounds are strict, so exactly 1
// ms is "1 ms" and not 1000 microseconds. The outer units are open-ended: below 1 ns the figures
// drop under 1, and from 1000 s they go on in seconds.
TimeUnit TimeUnitOf(double end_s) {
  if (end_s < 1e-6) return {1e-9, "ns"};
  if (end_s < 1e-3) return {1e-6, "\xC2\xB5s"};
  if (end_s < 1) return {1e-3, "ms"};
  return {1, "s"};
}

// The output's scale: every curve and 0, with a little room.
TimeAxes StepAxes(const PlotCurves& plot, double top, double bottom) {
  // Both limits start at 0, which keeps the zero line on the scale even if the outputs all lie on
  // one side of it. Outputs from 0 to 2 V give, with 5 % added at either end, a scale from -0.1 to
  // 2.1 V.
  double low = 0, high = 0;
  for (const std::vector<double>& curve : plot.step_output)
    for (double v : curve)
      if (std::isfinite(v)) low = std::min(low, v), high = std::max(high, v);
  // If the outputs are all zero, or none is finite, the limits coincide; a span of 1 V then keeps
  // Y from dividing by zero.
  if (!(high > low)) high = low + 1;
  const double pad = (high - low) * 0.05;
  return {top, bottom, plot.step_time_s.back(), low - pad, high + pad};
}

void StepGrid(Canvas& canvas, const TimeAxes& axes, const TimeUnit& unit) {
  // The step is made round in the axis's unit and then turned back into seconds. For a window of 5
  // ms it is 1 ms, with lines at 0, 1, 2, 3, 4 and 5. Rounding in the unit keeps the labels, which
  // divide by it again, round as well.
  const double t_step = NiceStep(axes.end_s / unit.seconds, 8) * unit.seconds;
  const double v_step = NiceStep(axes.high - axes.low, 6);
  canvas.svg << "<g stroke=\"#e0e0e0\" stroke-width=\"1\">\n";
  for (double t = 0; t <= axes.end_s * (1 + 1e-9); t += t_step)
    canvas.svg << "<line x1=\"" << Fixed(axes.X(t)) << "\" y1=\"" << Fixed(axes.top) << "\" x2=\""
               << Fixed(axes.X(t)) << "\" y2=\"" << Fixed(axes.bottom) << "\"/>\n";
  // Shared by the lines here and the labels below, so the two start at the same multiple. The
  // tolerances on the output scale with v_step because a curve may span microvolts, where a fixed
  // one could be larger than the step.
  const double first = std::ceil(axes.low / v_step - 1e-9) * v_step;
  for (double v = first; v <= axes.high + 1e-9 * v_step; v += v_step)
    canvas.svg << "<line x1=\"" << kLeft << "\" y1=\"" << Fixed(axes.Y(v)) << "\" x2=\"" << kRight
               << "\" y2=\"" << Fixed(axes.Y(v)) << "\""
               << (std::fabs(v) < 1e-9 * v_step ? " stroke=\"#a6a6a6\"" : "") << "/>\n";
  canvas.svg << "</g>\n";
  for (double t = 0; t <= axes.end_s * (1 + 1e-9); t += t_step)
    canvas.Text(axes.X(t), axes.bottom + 18, ShortText(t / unit.seconds, 4), Canvas::Anchor::kMiddle);
  // Adding steps up from a negative start can leave a tiny remainder, or a negative zero, where 0
  // is meant; such a value is labelled plainly as 0.
  for (double v = first; v <= axes.high + 1e-9 * v_step; v += v_step)
    canvas.Text(kLeft - 8, axes.Y(v) + 4, ShortText(std::fabs(v) < 1e-9 * v_step ? 0 : v, 4),
                Canvas::Anchor::kEnd);
}

// The band within 1 % of the step's height about where the exact block
// settles, and every stable block's response, clipped to the axes.
void StepCurves(Canvas& canvas, const Analysis& analysis, const TimeAxes& axes) {
  const PlotCurves& plot = *analysis.plot;
  canvas.svg << "<g clip-path=\"url(#step-response-area)\">\n";
  const StepResponse& exact = analysis.blocks[analysis.exact].step;
  // Without a computed step for the exact block there is no settling level, so the band is left
  // out while the other blocks' curves are still drawn. It goes in before them and stays behind
  // the lines.
  if (exact.computed) {
    const double band = 0.01 * exact.height;
    canvas.svg << "<rect x=\"" << kLeft << "\" y=\"" << Fixed(axes.Y(exact.final_value + band))
               << "\" width=\"" << kRight - kLeft << "\" height=\""
               << Fixed(std::max(axes.Y(exact.final_value - band) - axes.Y(exact.final_value + band), 1.0))
               << "\" fill=\"" << kColours[analysis.exact % 6] << "\" fill-opacity=\"0.15\"/>\n";
  }
  // One entry per block, in the analysis's order; an empty one is passed over but still counts for
  // the colour. step_time_s must be at least as long as a curve, as both are read with the same
  // index.
  for (std::size_t b = 0; b < plot.step_output.size(); ++b) {
    const std::vector<double>& curve = plot.step_output[b];
    if (curve.empty()) continue;
    std::ostringstream points;
    for (std::size_t i = 0; i < curve.size(); ++i)
      points << Fixed(axes.X(plot.step_time_s[i])) << ","
             << Fixed(std::clamp(axes.Y(curve[i]), axes.top - 50, axes.bottom + 50)) << " ";
    canvas.svg << "<polyline points=\"" << points.str()
               << "\" fill=\"none\" stroke-linejoin=\"round\" stroke=\"" << kColours[b % 6]
               << "\" stroke-width=\"2\"/>\n";
  }
  canvas.svg << "</g>\n";
}

// What the exact block's step does, for the panel's title.
std::string StepSummary(const Analysis& analysis) {
  const BlockResult& exact = analysis.blocks[analysis.exact];
  const StepResponse& step = exact.step;
  // An empty result leaves the panel's heading at "Step response, 1 V in".
  if (!step.computed || std::isnan(step.overshoot_percent)) return "";
  // Judged by the output's own direction: a response that starts at 1 V and settles at 0, as a
  // high-pass does, passes its final value downward and is said to undershoot.
  const bool falls = step.final_value < step.start;
  std::string text = ": " + BlockLabel(exact.name) + (falls ? " undershoots " : " overshoots ") +
                     Hundredths(step.overshoot_percent) + " %";
  if (step.settled) text += ", settled to 1 % by " + DurationText(step.settling_1pct_s);
  return text;
}

void DrawStep(Canvas& canvas, const Analysis& analysis, double top) {
  const PlotCurves& plot = *analysis.plot;
  const double axes_top = top + 20, axes_bottom = top + 250;
  Frame(canvas, axes_top, axes_bottom, "step-response",
        "Step response, 1 V in" + StepSummary(analysis));
  // Has to come before StepAxes, which reads the last sample time as the end of the axis.
  if (plot.step_time_s.empty()) {
    canvas.Text(kLeft + 8, axes_top + 24, "No stable block: no step response to show");
    return;
  }
  const TimeAxes axes = StepAxes(plot, axes_top, axes_bottom);
  const TimeUnit unit = TimeUnitOf(axes.end_s);
  StepGrid(canvas, axes, unit);
  StepCurves(canvas, analysis, axes);
  Border(canvas, axes_top, axes_bottom);
  // Written out here because YTitle takes the frequency axes and this panel has time axes; the
  // position and the turn are the same as there.
  canvas.Text(22, (axes_top + axes_bottom) / 2, "Output (V)", Canvas::Anchor::kMiddle, "", true);
  XTitle(canvas, axes_bottom, std::string("Time (") + unit.name + ")");
}

// Each block's answer to a step at its input over one time axis.
Panel StepPanel(const Analysis& analysis) {
  return {"step-response", 300,
          [&analysis](Canvas& canvas, double top) { DrawStep(canvas, analysis, top); }};
}

// The noise density's scale: whole decades of V/sqrt(Hz) holding every
// block's curve over the sweep, at most six below the highest.
struct NoiseScale {
  double low = 0, high = 0;  // log10 of V/sqrt(Hz)
};

NoiseScale NoiseScaleOf(const PlotCurves& plot) {
  // The infinities stand for "nothing found yet". Densities of zero or less have no logarithm and
  // samples outside the sweep are not shown, so neither counts towards the scale.
  double lowest = INFINITY, highest = -INFINITY;
  for (const auto& curve : plot.noise_v_per_rthz)
    for (std::size_t i = 0; i < curve.size(); ++i)
      if (curve[i] > 0 && plot.hz[i] >= plot.sweep.low_hz && plot.hz[i] <= plot.sweep.high_hz) {
        lowest = std::min(lowest, std::log10(curve[i]));
        highest = std::max(highest, std::log10(curve[i]));
      }
  // With no usable density the panel still gets a scale, from 1 nV to 1 µV.
  if (!std::isfinite(highest)) return {-9, -6};
  // A density between 20 and 300 nV has logarithms of about -7.7 and -6.5, so the scale runs from
  // -8 to -6, or 10 nV to 1 µV. The 1e-9 lifts a peak of exactly 100 nV to the next decade, so
  // that it does not lie on the frame. A very low point is cut at six decades below the top.
  const double high = std::ceil(highest + 1e-9);
  const double low = std::max(std::floor(lowest), high - 6);
  return {std::min(low, high - 1), high};
}

// A decade's line and label on the left: "10 nV", "1 µV".
void NoiseGrid(Canvas& canvas, const Axes& axes) {
  canvas.svg << "<g stroke=\"#e0e0e0\" stroke-width=\"1\">\n";
  // The limits are whole numbers, so adding 1 reaches each decade exactly. The axes hold
  // logarithms, and the labels turn them back into volts.
  for (double decade = axes.low(); decade <= axes.high() + 1e-9; ++decade)
    canvas.svg << "<line x1=\"" << kLeft << "\" y1=\"" << Fixed(axes.Y(decade)) << "\" x2=\""
               << kRight << "\" y2=\"" << Fixed(axes.Y(decade)) << "\"/>\n";
  canvas.svg << "</g>\n";
  for (double decade = axes.low(); decade <= axes.high() + 1e-9; ++decade)
    canvas.Text(kLeft - 8, axes.Y(decade) + 4, EngineeringText(std::pow(10.0, decade), "V"),
                Canvas::Anchor::kEnd);
}

void DrawNoise(Canvas& canvas, const Analysis& analysis, double top) {
  const PlotCurves& plot = *analysis.plot;
  const NoiseScale scale = NoiseScaleOf(plot);
  // Axes is linear in its value, so the logarithmic scale is made by passing exponents: the limits
  // here and the converted densities below.
  const Axes axes(top + 20, top + 250, plot.sweep, scale.low, scale.high);
  Frame(canvas, axes.top(), axes.bottom(), "noise-density",
        std::string("Output noise density at ") + ShortText(analysis.temperature_k, 6) + " K" +
            (plot.opamp_noise ? ", resistors and op-amps"
                              : ": resistors only, no op-amp noise given"));
  FrequencyGrid(canvas, axes, true);
  NoiseGrid(canvas, axes);
  canvas.svg << "<g clip-path=\"url(#noise-density-area)\">\n";
  for (std::size_t b = 0; b < plot.noise_v_per_rthz.size(); ++b) {
    const std::vector<double>& curve = plot.noise_v_per_rthz[b];
    if (curve.empty()) continue;
    std::vector<double> decades;
    // NAN makes Polyline leave the point out, where the logarithm of zero would be minus infinity.
    for (double v : curve) decades.push_back(v > 0 ? std::log10(v) : NAN);
    canvas.svg << Polyline(axes, plot.hz, decades,
                           std::string("stroke=\"") + kColours[b % 6] + "\" stroke-width=\"2\"");
  }
  canvas.svg << "</g>\n";
  Border(canvas, axes);
  YTitle(canvas, axes, "Noise (per \xE2\x88\x9AHz)");
  XTitle(canvas, axes.bottom(), "Frequency (Hz)");
}

// Each stable block's output noise density over the sweep, on decades.
Panel NoisePanel(const Analysis& analysis) {
  return {"noise-density", 300,
          [&analysis](Canvas& canvas, double top) { DrawNoise(canvas, analysis, top); }};
}

// The spread's gains at the check frequency in equal bins, over a span that
// holds them and the window with a little room either side.
struct Histogram {
  static constexpr int kBins = 40;
  double low = 0, high = 0, bin = 0;  // dB
  std::vector<int> counts;            // per bin
  int inside = 0;                     // gains within the window
};

Histogram HistogramOf(const std::vector<double>& gains, const Window& window) {
  constexpr int kBins = Histogram::kBins;
  // Needs at least one gain, which DrawPlot checks before it adds this panel.
  auto [smallest, largest] = std::minmax_element(gains.begin(), gains.end());
  double low = std::min(*smallest, window.low_db);
  double high = std::max(*largest, window.high_db);
  // The least padding of 0.05 dB keeps the bins wider than zero even when the gains are identical
  // and equal to both ends of the window.
  const double pad = std::max((high - low) * 0.05, 0.05);
  Histogram h;
  h.low = low - pad;
  h.high = high + pad;
  // With gains from 19.6 to 20.5 dB and a window of 19.5 to 20.5, the span is padded to 19.45 to
  // 20.55 and a bin is 1.1 / 40 = 0.0275 dB. The gain of 19.6 then falls in bin 5, since 0.15 /
  // 0.0275 is about 5.45.
  h.bin = (h.high - h.low) / kBins;
  h.counts.assign(kBins, 0);
  for (double db : gains) {
    // The clamp guards the ends against rounding in the division, which could otherwise give an
    // index just outside the vector.
    const int k = std::clamp(static_cast<int>((db - h.low) / h.bin), 0, kBins - 1);
    ++h.counts[static_cast<std::size_t>(k)];
    // Counted from the gain itself, both limits included, and not from the bins: a bin may
    // straddle the window's edge. The comparison adds 1 or 0.
    h.inside += db >= window.low_db && db <= window.high_db;
  }
  return h;
}

// The histogram's plotting area: gain in dB across, trials up, each on
// round steps.
struct CountAxes {
  double top = 0, bottom = 0;
  double low = 0, high = 0, db_step = 0;  // dB
  double count_high = 0, count_step = 0;  // trials
  double X(double db) const { return kLeft + (db - low) / (high - low) * (kRight - kLeft); }
  double Y(double n) const { return bottom - n / count_high * (bottom - top); }
};

CountAxes CountAxesOf(double top, double bottom, const Histogram& h) {
  const int most = *std::max_element(h.counts.begin(), h.counts.end());
  // A tallest bin of 37 trials gives steps of 10 and an axis up to 40. With the lower limits of 1
  // the axis keeps a height even for a count of zero.
  const double count_step = RoundStep(std::max(most, 1), 5);
  const double count_high = std::max(std::ceil(most / count_step) * count_step, 1.0);
  return {top, bottom, h.low, h.high, RoundStep(h.high - h.low, 10), count_high, count_step};
}

void CountGrid(Canvas& canvas, const CountAxes& axes) {
  canvas.svg << "<g stroke=\"#e0e0e0\" stroke-width=\"1\">\n";
  // Starts at the first multiple of the step inside the span. CountLabels repeats these two loops
  // so that its labels meet the lines: change them together.
  for (double db = std::ceil(axes.low / axes.db_step) * axes.db_step; db <= axes.high;
       db += axes.db_step)
    canvas.svg << "<line x1=\"" << Fixed(axes.X(db)) << "\" y1=\"" << Fixed(axes.top) << "\" x2=\""
               << Fixed(axes.X(db)) << "\" y2=\"" << Fixed(axes.bottom) << "\"/>\n";
  for (double n = 0; n <= axes.count_high + 1e-9; n += axes.count_step)
    canvas.svg << "<line x1=\"" << kLeft << "\" y1=\"" << Fixed(axes.Y(n)) << "\" x2=\"" << kRight
               << "\" y2=\"" << Fixed(axes.Y(n)) << "\"/>\n";
  canvas.svg << "</g>\n";
}

void CountLabels(Canvas& canvas, const CountAxes& axes) {
  // Rounding a small negative fraction up gives a negative zero, which the test below turns into a
  // plain 0 before it is printed.
  for (double db = std::ceil(axes.low / axes.db_step) * axes.db_step; db <= axes.high;
       db += axes.db_step)
    canvas.Text(axes.X(db), axes.bottom + 18, ShortText(std::fabs(db) < 1e-12 ? 0 : db, 4),
                Canvas::Anchor::kMiddle);
  for (double n = 0; n <= axes.count_high + 1e-9; n += axes.count_step)
    canvas.Text(kLeft - 8, axes.Y(n) + 4, ShortText(n, 6), Canvas::Anchor::kEnd);
}

// The STAT window as a tinted band the height of the area.
void WindowBand(Canvas& canvas, const CountAxes& axes, const Window& window) {
  // No clip is needed: HistogramOf's span takes in both ends of the window with padding beyond
  // them. The band is drawn before the bars, so it shows behind them.
  canvas.svg << "<rect x=\"" << Fixed(axes.X(window.low_db)) << "\" y=\"" << Fixed(axes.top)
             << "\" width=\"" << Fixed(axes.X(window.high_db) - axes.X(window.low_db))
             << "\" height=\"" << Fixed(axes.bottom - axes.top) << "\" fill=\"" << kWindowColour
             << "\" fill-opacity=\"0.08\" stroke=\"" << kWindowColour
             << "\" stroke-width=\"2\"/>\n";
}

void HistogramBars(Canvas& canvas, const CountAxes& axes, const Histogram& h,
                   const std::string& colour) {
  canvas.svg << "<g fill=\"" << colour << "\" fill-opacity=\"0.7\">\n";
  for (int k = 0; k < Histogram::kBins; ++k) {
    if (h.counts[static_cast<std::size_t>(k)] == 0) continue;
    // The area's 800 pixels give a bin 20, so a bar is 19 wide and leaves a gap of 1 to the next.
    // The lower limit of 0.5 would matter only with far more bins.
    const double left = axes.X(h.low + h.bin * k), right = axes.X(h.low + h.bin * (k + 1));
    const double bar_top = axes.Y(h.counts[static_cast<std::size_t>(k)]);
    canvas.svg << "<rect x=\"" << Fixed(left) << "\" y=\"" << Fixed(bar_top) << "\" width=\""
               << Fixed(std::max(right - left - 1, 0.5)) << "\" height=\""
               << Fixed(axes.bottom - bar_top) << "\"/>\n";
  }
  canvas.svg << "</g>\n";
}

void DrawHistogram(Canvas& canvas, const Analysis& analysis, double top) {
  const StatResult& stat = *analysis.stat;
  // The panel shows the first window only, and stat_gain_db is read as the gains at that window's
  // frequency. front() and the dereferences above rest on the conditions DrawPlot tests before it
  // adds the panel.
  const Window& window = stat.nominal.front().window;
  const std::vector<double>& gains = analysis.plot->stat_gain_db;
  const Histogram histogram = HistogramOf(gains, window);
  const CountAxes axes = CountAxesOf(top + 20, top + 250, histogram);
  Frame(canvas, axes.top, axes.bottom, "stat-gain-histogram",
        "STAT gain of " + BlockLabel(stat.block) + " at " + Hertz(window.frequency) + " over " +
            std::to_string(gains.size()) + " spread trials: " + std::to_string(histogram.inside) +
            " in the window");
  CountGrid(canvas, axes);
  WindowBand(canvas, axes, window);
  HistogramBars(canvas, axes, histogram, kColours[analysis.stat_block % 6]);
  CountLabels(canvas, axes);
  Border(canvas, axes.top, axes.bottom);
  canvas.Text(22, (axes.top + axes.bottom) / 2, "Trials", Canvas::Anchor::kMiddle, "", true);
  XTitle(canvas, axes.bottom, "Gain at the check frequency (dB)");
}

// How the spread's trials fall at the check frequency, with the STAT
// window over them: the share inside is the yield the plot's trials give.
Panel HistogramPanel(const Analysis& analysis) {
  return {"stat-gain-histogram", 290,
          [&analysis](Canvas& canvas, double top) { DrawHistogram(canvas, analysis, top); }};
}

struct LegendEntry {
  std::string label, colour;
  // The kind of sample drawn left of the label. kNone draws none, and DrawLegend takes it as the
  // sign to write the label itself in the warning colour.
  enum class Mark { kLine, kDashed, kBand, kBox, kNone } mark = Mark::kLine;
};

std::vector<LegendEntry> LegendEntries(const Analysis& analysis) {
  using Mark = LegendEntry::Mark;
  std::vector<LegendEntry> entries;
  // The legend names every block, including unstable ones, so a curve missing from the picture is
  // explained. The index into the colours must stay the one GainCurves uses.
  for (std::size_t b = 0; b < analysis.blocks.size(); ++b) {
    const BlockResult& block = analysis.blocks[b];
    if (block.unstable)
      entries.push_back(
          {BlockLabel(block.name) + ": UNSTABLE, not drawn", kWindowColour, Mark::kNone});
    else
      entries.push_back({BlockLabel(block.name), kColours[b % 6], Mark::kLine});
  }
  if (analysis.has_ideal) entries.push_back({"ideal Butterworth", kIdealColour, Mark::kDashed});
  if (analysis.stat) {
    const StatResult& stat = *analysis.stat;
    // The percentiles rest on the stable trials: with 1000 trials of which 3 are unstable, the
    // entry says 997 of 1000 and "3 unstable left out". The pointer is null when no spread was
    // worked out, and the windows are then listed without it.
    const Spread* spread = analysis.plot->spread ? &*analysis.plot->spread : nullptr;
    if (spread)
      entries.push_back(
          {BlockLabel(stat.block) +
               " spread, 1 to 99 %: " + std::to_string(spread->trials - spread->unstable) + " of " +
               std::to_string(spread->trials) + " Monte Carlo trials, " +
               (spread->unstable == 0 ? std::string("none unstable")
                                      : std::to_string(spread->unstable) + " unstable left out"),
           kColours[analysis.stat_block % 6], Mark::kBand});
    for (const WindowResult& w : stat.nominal)
      entries.push_back({"STAT window of " + stat.block + ": " + ShortText(w.window.low_db, 6) +
                             " to " + ShortText(w.window.high_db, 6) + " dB at " +
                             Hertz(w.window.frequency),
                         kWindowColour, Mark::kBox});
  }
  if (analysis.mask) {
    const MaskRequirement& m = analysis.mask->requirement;
    entries.push_back({"mask fp=" + Hertz(m.fp) + " ap=" + ShortText(m.ap, 4) + " dB fs=" +
                           Hertz(m.fs) + " as=" + ShortText(m.as, 4) +
                           " dB: the forbidden regions shaded",
                       kMaskColour, Mark::kBand});
  }
  // The same condition under which StepCurves draws the band, so the entry and the band appear
  // together.
  if (analysis.blocks[analysis.exact].step.computed)
    entries.push_back({"within 1 % of where " + BlockLabel(analysis.blocks[analysis.exact].name) +
                           " settles (step response)",
                       kColours[analysis.exact % 6], Mark::kBand});
  // An empty phase means that DrawPhase shows a message in place of curves, so neither line is
  // listed.
  if (!analysis.plot->exact_phase_deg.empty()) {
    const std::string exact = BlockLabel(analysis.blocks[analysis.exact].name);
    entries.push_back(
        {"phase of " + exact + " (left scale)", kColours[analysis.exact % 6], Mark::kLine});
    entries.push_back({"group delay of " + exact + " (right scale)", kDelayColour, Mark::kDashed});
  }
  return entries;
}

// The labels start 44 pixels into the box; the widest samples end at 36 and leave 8 between.
constexpr double kLegendRow = 22, kLegendSwatch = 44;

void LegendSwatch(Canvas& canvas, const LegendEntry& e, double x, double row) {
  using Mark = LegendEntry::Mark;
  // `row` lies 2 pixels above the label's baseline, and the samples are placed around it so that
  // they look centred on the text.
  switch (e.mark) {
    case Mark::kBand:
      canvas.svg << "<rect x=\"" << Fixed(x + 8) << "\" y=\"" << Fixed(row - 8)
                 << "\" width=\"28\" height=\"12\" fill=\"" << e.colour
                 << "\" fill-opacity=\"0.25\"/>\n";
      break;
    case Mark::kBox:
      canvas.svg << "<rect x=\"" << Fixed(x + 15) << "\" y=\"" << Fixed(row - 9)
                 << "\" width=\"14\" height=\"14\" fill=\"none\" stroke=\"" << e.colour
                 << "\" stroke-width=\"2\"/>\n";
      break;
    case Mark::kNone:
      break;
    case Mark::kLine:
    case Mark::kDashed:
      canvas.svg << "<line x1=\"" << Fixed(x + 8) << "\" y1=\"" << Fixed(row - 2) << "\" x2=\""
                 << Fixed(x + 36) << "\" y2=\"" << Fixed(row - 2) << "\" stroke=\"" << e.colour
                 << "\" stroke-width=\"2\""
                 << (e.mark == Mark::kDashed ? " stroke-dasharray=\"6 4\"" : "") << "/>\n";
  }
}

// A framed box as wide as its longest line, one row per entry; its frame
// and lines go to the picture's description too.
void DrawLegend(Canvas& canvas, const std::vector<LegendEntry>& entries, double top, TextBox& frame,
                std::vector<std::string>& lines) {
  // The width rests on Canvas's estimate, as no text is measured. The box is 44 for the sample,
  // the longest label and 12 of margin wide; three entries make it 10 + 3 * 22 = 76 high.
  double longest = 0;
  for (const LegendEntry& e : entries) longest = std::max(longest, Canvas::Width(e.label));
  const double x = kLeft, width = kLegendSwatch + longest + 12;
  const double height = 10 + kLegendRow * static_cast<double>(entries.size());
  // The frame and the lines are filled in while drawing, so they hold nothing useful until the
  // panel has run.
  frame = {x, top, x + width, top + height, ""};
  canvas.svg << "<rect x=\"" << Fixed(x) << "\" y=\"" << Fixed(top) << "\" width=\"" << Fixed(width)
             << "\" height=\"" << Fixed(height) << "\" fill=\"white\" stroke=\"#a6a6a6\"/>\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const LegendEntry& e = entries[i];
    const double row = top + 18 + kLegendRow * static_cast<double>(i);
    LegendSwatch(canvas, e, x, row);
    canvas.Text(
        x + kLegendSwatch, row + 2, e.label, Canvas::Anchor::kStart,
        e.mark == LegendEntry::Mark::kNone ? std::string(" fill=\"") + kWindowColour + "\"" : "");
    lines.push_back(e.label);
  }
}

Panel LegendPanel(const Analysis& analysis, TextBox& frame, std::vector<std::string>& lines) {
  // The entries are made now, not at drawing time, because the panel's height depends on their
  // number: three give 30 + 66 = 96. The function keeps its own copy of them, since this local is
  // gone when it runs. `frame` and `lines` stay references and must outlive the panel.
  const std::vector<LegendEntry> entries = LegendEntries(analysis);
  return {"legend", 30 + kLegendRow * static_cast<double>(entries.size()),
          [entries, &frame, &lines](Canvas& canvas, double top) {
            DrawLegend(canvas, entries, top, frame, lines);
          }};
}

std::string Title(const Analysis& analysis) {
  const DesignHeader& h = analysis.header;
  std::string title = analysis.file;
  // Without a complete header the title is the file's name alone. A kind other than 'H' is written
  // as low-pass.
  if (h.complete())
    title += ": Butterworth " + std::string(h.kind == 'H' ? "high-pass" : "low-pass") + ", " +
             std::to_string(h.stages) + (h.stages == 1 ? " stage" : " stages") + ", Fc " +
             ShortText(h.fc, 7) + " Hz, gain " + ShortText(h.gain, 7);
  return title;
}

// The title may be long (a file's name): it is cut to the canvas, at 16 px.
std::string FittedTitle(const Analysis& analysis) {
  std::string title = PrintableText(Title(analysis));
  // At 16 pixels a character is reckoned at 9.92 wide, so 800 pixels hold 80. A longer title keeps
  // 79 and gets an ellipsis as the 80th.
  const std::size_t fits =
      static_cast<std::size_t>((kWidth - 2 * kLeft) / (16.0 / kFontSize * kCharacterWidth));
  if (utf8::CountCharacters(title) <= fits) return title;
  return title.substr(0, utf8::PrefixBytes(title, fits - 1)) + "\xE2\x80\xA6";
}

}  // namespace

PlotPicture DrawPlot(const Analysis& analysis) {
  // Checked once, before anything is drawn: the functions above dereference analysis.plot without
  // a test of their own.
  if (!analysis.plot) throw std::logic_error("the plot's curves were not worked out");
  // The legend panel writes into this object through references, so it has to stay in place until
  // the panels have run.
  PlotPicture picture;
  // Panels top to bottom; a new one is one more entry here.
  std::vector<Panel> panels = {DetailPanel(analysis), FullPanel(analysis), PhasePanel(analysis),
                               NoisePanel(analysis), StepPanel(analysis)};
  // The histogram takes the first window and the extremes of the gains, so both lists must hold
  // something.
  if (analysis.stat && !analysis.stat->nominal.empty() && !analysis.plot->stat_gain_db.empty())
    panels.push_back(HistogramPanel(analysis));
  panels.push_back(LegendPanel(analysis, picture.legend_box, picture.legend));
  constexpr double kTitleHeight = 50, kMargin = 20;
  // Without the histogram and with three legend entries this comes to 70 + 1520 + 96 = 1686
  // pixels. It is settled before the header, which is written ahead of the panels.
  double height = kTitleHeight + kMargin;
  for (const Panel& panel : panels) height += panel.height;
  Canvas canvas;
  canvas.svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\""
             << Fixed(height) << "\" viewBox=\"0 0 " << kWidth << " " << Fixed(height)
             << "\" font-family=\"sans-serif\" font-size=\"" << kFontSize
             << "\" fill=\"#333333\">\n"
             << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  const std::string title = FittedTitle(analysis);
  canvas.svg << "<g font-size=\"16\" fill=\"#111111\">\n";
  // At 16 px the title's characters are wider than the estimate's 13 px ones.
  const std::size_t before = canvas.texts.size();
  canvas.Text(kLeft, 32, title);
  // The reference is good only until the next Text call, which may move the vector's storage, so
  // the box is corrected before any panel is drawn. The title is anchored at its left, so only the
  // right edge is scaled, by 16 / 13, and the top is raised to 16 above the baseline.
  TextBox& box = canvas.texts[before];
  box.right = box.left + (box.right - box.left) * 16 / kFontSize;
  box.top = 32 - 16;
  canvas.svg << "</g>\n";
  double top = kTitleHeight;
  for (const Panel& panel : panels) {
    canvas.svg << "<g id=\"" << panel.id << "\">\n";
    // The 10 pixels separate a panel from the one above; `top` itself advances by the stated
    // height, whatever the panel draws.
    panel.draw(canvas, top + 10);
    canvas.svg << "</g>\n";
    picture.panels.push_back(panel.id);
    top += panel.height;
  }
  canvas.svg << "</svg>\n";
  picture.svg = canvas.svg.str();
  picture.width = kWidth;
  picture.height = height;
  // Moved and not copied, which is possible because the canvas is not used after this point.
  picture.texts = std::move(canvas.texts);
  return picture;
}

// For callers that want the image alone: the text boxes and the legend's lines are worked out too
// and discarded. It throws as DrawPlot does when the curves are missing.
std::string GainPlotSvg(const Analysis& analysis) { return DrawPlot(analysis).svg; }

}  // namespace morvane::sim
