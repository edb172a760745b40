#include "sim/report/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "sim/read/text_util.h"
#include "sim/report/safe_text.h"

namespace morvane::sim {
namespace {

constexpr double kWidth = 960, kHeight = 600;
constexpr double kLeft = 80, kRight = 730, kTop = 60, kBottom = 530;

const char* const kColours[] = {"#1f77b4", "#e6550d", "#2ca02c", "#9467bd", "#8c564b", "#d62728"};

std::string Fixed(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

std::string FrequencyLabel(double hz) {
  if (hz >= 1e6) return ShortText(hz / 1e6, 3) + "M";
  if (hz >= 1e3) return ShortText(hz / 1e3, 3) + "k";
  return ShortText(hz, 3);
}

class Axes {
 public:
  Axes(double f_low, double f_high, double db_low, double db_high)
      : x0_(std::log10(f_low)), x1_(std::log10(f_high)), y0_(db_low), y1_(db_high) {}
  double X(double hz) const { return kLeft + (std::log10(hz) - x0_) / (x1_ - x0_) * (kRight - kLeft); }
  double Y(double db) const { return kBottom - (db - y0_) / (y1_ - y0_) * (kBottom - kTop); }
  double db_low() const { return y0_; }
  double db_high() const { return y1_; }
  double f_low() const { return std::pow(10, x0_); }
  double f_high() const { return std::pow(10, x1_); }

 private:
  double x0_, x1_, y0_, y1_;
};

Axes ChooseAxes(const Analysis& analysis) {
  double top = -INFINITY, bottom = INFINITY;
  auto include = [&](double db) {
    if (std::isfinite(db)) top = std::max(top, db), bottom = std::min(bottom, db);
  };
  for (const BlockResult& block : analysis.blocks)
    if (!block.unstable)
      for (double db : block.gain_db) include(db);
  for (double db : analysis.ideal_db) include(db);
  if (analysis.spread)
    for (double db : analysis.spread->max_db) include(db);
  if (!std::isfinite(top)) top = 0, bottom = -60;
  double high = std::ceil((top + 5) / 10) * 10;
  // Deep stop bands would squash the pass band: show at most 120 dB.
  double low = std::max(std::floor(bottom / 10) * 10, high - 120);
  if (high - low < 20) low = high - 20;
  return Axes(analysis.frequencies.front(), analysis.frequencies.back(), low, high);
}

void Grid(std::ostringstream& svg, const Axes& axes) {
  svg << "<g stroke=\"#d9d9d9\" stroke-width=\"1\">\n";
  for (int decade = static_cast<int>(std::floor(std::log10(axes.f_low()))); std::pow(10, decade) <= axes.f_high(); ++decade)
    for (int m = 1; m <= 9; ++m) {
      double f = m * std::pow(10, decade);
      if (f < axes.f_low() * (1 - 1e-9) || f > axes.f_high() * (1 + 1e-9)) continue;
      svg << "<line x1=\"" << Fixed(axes.X(f)) << "\" y1=\"" << kTop << "\" x2=\"" << Fixed(axes.X(f)) << "\" y2=\""
          << kBottom << "\"" << (m == 1 ? " stroke=\"#a6a6a6\"" : "") << "/>\n";
    }
  double step = axes.db_high() - axes.db_low() > 60 ? 20 : 10;
  for (double db = axes.db_low(); db <= axes.db_high() + 1e-9; db += step)
    svg << "<line x1=\"" << kLeft << "\" y1=\"" << Fixed(axes.Y(db)) << "\" x2=\"" << kRight << "\" y2=\""
        << Fixed(axes.Y(db)) << "\"/>\n";
  svg << "</g>\n<g font-family=\"sans-serif\" font-size=\"13\" fill=\"#333333\">\n";
  for (int decade = static_cast<int>(std::ceil(std::log10(axes.f_low()) - 1e-9)); std::pow(10, decade) <= axes.f_high() * (1 + 1e-9); ++decade)
    svg << "<text x=\"" << Fixed(axes.X(std::pow(10, decade))) << "\" y=\"" << kBottom + 20
        << "\" text-anchor=\"middle\">" << FrequencyLabel(std::pow(10, decade)) << "</text>\n";
  for (double db = axes.db_low(); db <= axes.db_high() + 1e-9; db += step)
    svg << "<text x=\"" << kLeft - 8 << "\" y=\"" << Fixed(axes.Y(db) + 4) << "\" text-anchor=\"end\">"
        << ShortText(db, 4) << "</text>\n";
  svg << "<text x=\"" << (kLeft + kRight) / 2 << "\" y=\"" << kBottom + 45 << "\" text-anchor=\"middle\">Frequency (Hz)</text>\n";
  svg << "<text x=\"22\" y=\"" << (kTop + kBottom) / 2 << "\" text-anchor=\"middle\" transform=\"rotate(-90 22 "
      << (kTop + kBottom) / 2 << ")\">Gain (dB)</text>\n</g>\n";
}

std::string Points(const Axes& axes, const std::vector<double>& frequencies, const std::vector<double>& db) {
  std::ostringstream points;
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    if (!std::isfinite(db[i])) continue;
    // Far below the axis the line only needs to leave the plot.
    double y = std::min(axes.Y(db[i]), kBottom + 50);
    points << Fixed(axes.X(frequencies[i])) << "," << Fixed(y) << " ";
  }
  return points.str();
}

struct LegendEntry {
  std::string label, colour;
  bool dashed = false, band = false;
};

void Legend(std::ostringstream& svg, const std::vector<LegendEntry>& entries) {
  double x = kRight + 15, y = kTop;
  svg << "<g font-family=\"sans-serif\" font-size=\"13\" fill=\"#333333\">\n";
  svg << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << kWidth - x - 10 << "\" height=\""
      << 14 + 22 * entries.size() << "\" fill=\"white\" stroke=\"#a6a6a6\"/>\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    double row = y + 20 + 22 * i;
    const LegendEntry& e = entries[i];
    if (e.band)
      svg << "<rect x=\"" << x + 8 << "\" y=\"" << row - 7 << "\" width=\"28\" height=\"12\" fill=\"" << e.colour
          << "\" fill-opacity=\"0.25\"/>\n";
    else
      svg << "<line x1=\"" << x + 8 << "\" y1=\"" << row << "\" x2=\"" << x + 36 << "\" y2=\"" << row << "\" stroke=\""
          << e.colour << "\" stroke-width=\"" << (e.dashed ? 1.5 : 2) << "\"" << (e.dashed ? " stroke-dasharray=\"6 4\"" : "")
          << "/>\n";
    svg << "<text x=\"" << x + 44 << "\" y=\"" << row + 4 << "\">" << XmlText(e.label) << "</text>\n";
  }
  svg << "</g>\n";
}

std::string Title(const Analysis& analysis) {
  const DesignHeader& h = analysis.header;
  std::string title = analysis.file;
  if (h.complete())
    title += ": Butterworth " + std::string(h.kind == 'H' ? "high-pass" : "low-pass") + ", " + std::to_string(h.stages) +
             (h.stages == 1 ? " stage" : " stages") + ", Fc " + ShortText(h.fc, 7) + " Hz, gain " + ShortText(h.gain, 7);
  return title;
}

}  // namespace

std::string GainPlotSvg(const Analysis& analysis) {
  Axes axes = ChooseAxes(analysis);
  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight << "\" viewBox=\"0 0 "
      << kWidth << " " << kHeight << "\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << "<defs><clipPath id=\"plot\"><rect x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << kRight - kLeft
      << "\" height=\"" << kBottom - kTop << "\"/></clipPath></defs>\n"
      << "<text x=\"" << kLeft << "\" y=\"32\" font-family=\"sans-serif\" font-size=\"16\" fill=\"#111111\">"
      << XmlText(Title(analysis)) << "</text>\n";
  Grid(svg, axes);
  std::vector<LegendEntry> legend;
  svg << "<g clip-path=\"url(#plot)\" fill=\"none\" stroke-linejoin=\"round\">\n";
  const char* stat_colour = kColours[analysis.stat_block % 6];
  if (analysis.spread && analysis.stat) {
    const Spread& spread = *analysis.spread;
    std::ostringstream band;
    for (std::size_t i = 0; i < analysis.frequencies.size(); ++i)
      if (std::isfinite(spread.max_db[i]))
        band << Fixed(axes.X(analysis.frequencies[i])) << "," << Fixed(std::min(axes.Y(spread.max_db[i]), kBottom + 50)) << " ";
    for (std::size_t i = analysis.frequencies.size(); i-- > 0;)
      if (std::isfinite(spread.min_db[i]))
        band << Fixed(axes.X(analysis.frequencies[i])) << "," << Fixed(std::min(axes.Y(spread.min_db[i]), kBottom + 50)) << " ";
    svg << "<polygon points=\"" << band.str() << "\" fill=\"" << stat_colour << "\" fill-opacity=\"0.25\" stroke=\"none\"/>\n";
    legend.push_back({analysis.stat->block + " spread, " + std::to_string(spread.trials - spread.unstable) + " runs",
                      stat_colour, false, true});
  }
  for (std::size_t b = 0; b < analysis.blocks.size(); ++b) {
    const BlockResult& block = analysis.blocks[b];
    if (block.unstable) {
      legend.push_back({block.name + ": UNSTABLE, not drawn", "#d62728", true, false});
      continue;
    }
    svg << "<polyline points=\"" << Points(axes, analysis.frequencies, block.gain_db) << "\" stroke=\"" << kColours[b % 6]
        << "\" stroke-width=\"2\"/>\n";
    legend.push_back({block.name, kColours[b % 6]});
  }
  if (analysis.has_ideal) {
    svg << "<polyline points=\"" << Points(axes, analysis.frequencies, analysis.ideal_db)
        << "\" stroke=\"#111111\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n";
    legend.push_back({"ideal Butterworth", "#111111", true});
  }
  if (analysis.stat)
    for (const WindowResult& w : analysis.stat->nominal) {
      double x = axes.X(w.window.frequency), y_low = axes.Y(w.window.low_db), y_high = axes.Y(w.window.high_db);
      svg << "<g stroke=\"#d62728\" stroke-width=\"3\"><line x1=\"" << Fixed(x) << "\" y1=\"" << Fixed(y_low) << "\" x2=\""
          << Fixed(x) << "\" y2=\"" << Fixed(y_high) << "\"/><line x1=\"" << Fixed(x - 8) << "\" y1=\"" << Fixed(y_low)
          << "\" x2=\"" << Fixed(x + 8) << "\" y2=\"" << Fixed(y_low) << "\"/><line x1=\"" << Fixed(x - 8) << "\" y1=\""
          << Fixed(y_high) << "\" x2=\"" << Fixed(x + 8) << "\" y2=\"" << Fixed(y_high) << "\"/></g>\n";
    }
  svg << "</g>\n";
  if (analysis.stat) legend.push_back({"STAT window of " + analysis.stat->block, "#d62728"});
  svg << "<rect x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << kRight - kLeft << "\" height=\"" << kBottom - kTop
      << "\" fill=\"none\" stroke=\"#555555\"/>\n";
  Legend(svg, legend);
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace morvane::sim
