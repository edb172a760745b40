/*
 * Puts yields, masks, margins and gain spreads into words. The functions return text and write
 * nothing themselves, so the caller chooses the line and the indent, and an empty string tells it
 * that there is nothing to say. They work from their arguments alone and can be called in any
 * order. Yields, interval ends and tolerances arrive as fractions and become percentages here.
 */
#include "sim/report/yield_words.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/read/text_util.h"
#include "sim/report/figure_text.h"

namespace morvane::sim {
namespace {

// Has the same limits and formats as the Hertz in text_report.cc, so a frequency reads alike
// throughout the report; a change to one belongs in the other too.
std::string Hertz(double hz) {
  if (std::isnan(hz)) return "none";
  if (hz >= 1e6) return FigureText("%.4g MHz", hz / 1e6);
  if (hz >= 1e3) return FigureText("%.4g kHz", hz / 1e3);
  return FigureText("%.4g Hz", hz);
}

// "1 %", "1 % and 5 %": the tolerances drawn, smallest first.
std::string Tolerances(const std::vector<double>& tolerances) {
  std::string text;
  // The last entry is joined by "and", those between by commas: 0.01, 0.02 and 0.05 give "1 %, 2 %
  // and 5 %". The order is that of the list, which is not sorted here.
  for (std::size_t i = 0; i < tolerances.size(); ++i)
    text += (i == 0 ? "" : i + 1 == tolerances.size() ? " and " : ", ") +
            ShortText(tolerances[i] * 100, 4) + " %";
  return text;
}

}  // namespace

// What the trials assume of a block's parts, for the line that gives their
// yield: "resistors 1 % and capacitors 1 % (as tagged), uniform".
std::string PartsText(const PartsBought& bought) {
  // Lets one loop treat resistors and capacitors alike. `parts` is a reference into `bought`,
  // which outlives the loop.
  struct Kind {
    const char* name;
    const KindBought& parts;
    const char* option;
  };
  // The loop fills these with resistors before capacitors, and the wording below counts on that
  // order.
  std::vector<std::string> drawn, held, from_options;
  bool any_tagged = false;
  for (const Kind& kind : {Kind{"resistors", bought.resistors, "--res-tolerance"},
                           Kind{"capacitors", bought.capacitors, "--cap-tolerance"}}) {
    // Noted before the test for tolerances, so that a kind held at its values is remembered even
    // though it has none to draw.
    if (kind.parts.held) held.push_back(kind.name);
    if (kind.parts.tolerances.empty()) continue;
    drawn.push_back(std::string(kind.name) + " " + Tolerances(kind.parts.tolerances));
    if (kind.parts.as_tagged)
      any_tagged = true;
    else
      from_options.push_back(kind.option);
  }
  // With nothing drawn there is no distribution or source to name, and the later front() calls
  // would have no entry to read.
  if (drawn.empty()) return "no part drawn (no tolerance tags): every trial is the nominal circuit";
  std::string text = drawn.front();
  // A shared source is given once: "resistors 1 % and capacitors 5 % (as tagged)". With mixed
  // sources from_options holds exactly one entry, so front() is right for whichever kind is not
  // tagged: "resistors 1 % (as tagged) and capacitors 5 % (--cap-tolerance)". With neither tagged
  // it holds both, resistors first.
  if (drawn.size() == 2) {
    // The source of each figure, once for both where they share it.
    if (any_tagged && !from_options.empty())
      text += " (" + (bought.resistors.as_tagged ? std::string("as tagged") : from_options.front()) +
              ") and " + drawn.back() + " (" +
              (bought.capacitors.as_tagged ? std::string("as tagged") : from_options.front()) + ")";
    else
      text += " and " + drawn.back() + " (" +
              (any_tagged ? std::string("as tagged") : from_options[0] + ", " + from_options[1]) +
              ")";
  } else {
    // One kind was drawn, so if it was not tagged its option is the single entry in from_options.
    text += " (" + (any_tagged ? std::string("as tagged") : from_options.front()) + ")";
  }
  if (!held.empty()) text += ", " + held.front() + " held at their values (--vary resistors)";
  text += bought.distribution == Distribution::kNormal
              ? ", normal (sigma a third of the tolerance, cut at it)"
              : ", uniform";
  return text;
}

// "yield 96.05 % (9605 of 10000; 95 % interval 95.65 to 96.41 %), unstable trials: 0"
std::string YieldText(const YieldResult& y) {
  // yield, low and high are fractions. Two decimals resolve one trial in 10000, which is 0.01 %.
  return "yield " + FigureText("%.2f %%", y.yield * 100) + " (" + std::to_string(y.passed) + " of " +
         std::to_string(y.trials) + "; 95 % interval " + FigureText("%.2f", y.low * 100) + " to " +
         FigureText("%.2f %%", y.high * 100) + "), unstable trials: " + std::to_string(y.unstable);
}

// "fp=500 Hz ap=1 dB fs=4 kHz as=30 dB"
std::string MaskWords(const MaskRequirement& requirement) {
  return "fp=" + Hertz(requirement.fp) + " ap=" + ShortText(requirement.ap) +
         " dB fs=" + Hertz(requirement.fs) + " as=" + ShortText(requirement.as) + " dB";
}

// Says where the reference gain comes from: the mask's own gain= or, failing that, the pass band
// of the exact block, which is why the analysis is needed.
std::string MaskGainText(const Analysis& analysis, const JudgedMask& mask) {
  std::string text = mask.requirement.low_pass() ? "(low-pass), gain " : "(high-pass), gain ";
  text += FigureText("%.4f dB", mask.gain_db);
  if (mask.gain_given) return text + " (gain=)";
  text += " (";
  text += analysis.blocks[analysis.exact].name;
  return text + "'s pass band)";
}

// ap counts both ways from the gain: 6 dB with ap 1 gives "5.0000 to 7.0000 dB".
std::string PassBandLimits(const JudgedMask& mask) {
  return FigureText("%.4f", mask.gain_db - mask.requirement.ap) + " to " +
         FigureText("%.4f dB", mask.gain_db + mask.requirement.ap);
}

// as counts downwards from the same gain: 6 dB with as 30 gives "at most -24.0000 dB".
std::string StopBandLimit(const JudgedMask& mask) {
  return "at most " + FigureText("%.4f dB", mask.gain_db - mask.requirement.as);
}

// "judged at 87 points from 10 Hz to 500 Hz", and where it lies past the sweep.
std::string JudgedText(const MaskBand& band, const Analysis& analysis) {
  // A band with a single point names one frequency in place of a range.
  std::string text = "judged at " + std::to_string(band.hz.size()) +
                     (band.hz.size() == 1 ? " point, " + Hertz(band.low_hz)
                                          : " points from " + Hertz(band.low_hz) + " to " +
                                                Hertz(band.high_hz));
  // The case of both ends comes first, since such a band would also satisfy each of the one-sided
  // tests. A band from 5 Hz under a sweep that starts at 10 Hz is "below the sweep's start, 10
  // Hz".
  const double low = analysis.frequencies.front(), high = analysis.frequencies.back();
  if (band.high_hz > high && band.low_hz < low)
    text += " (past both ends of the sweep)";
  else if (band.high_hz > high)
    text += " (past the sweep's end, " + Hertz(high) + ")";
  else if (band.low_hz < low)
    text += " (below the sweep's start, " + Hertz(low) + ")";
  return text;
}

// "+0.9063 dB at 500 Hz"
std::string MarginText(const BandMargin& margin) {
  return FigureText("%+.4f dB", margin.db) + " at " + Hertz(margin.worst_hz);
}

// The failing trials by the band they fail.
std::string FailingShares(const MaskYield& y) {
  // The three counts do not overlap, so their sum is the number of stable trials that failed.
  // Counts of 30, 10 and 10 give 60.0 %, 20.0 % and 20.0 %.
  const int failing = y.failed_pass_band_only + y.failed_stop_band_only + y.failed_both;
  // Also keeps the shares below from dividing by zero.
  if (failing == 0) return "";
  auto share = [&](int n) { return FigureText("%.1f %%", 100.0 * n / failing); };
  return "failing: " + std::to_string(failing) + " stable trials, pass band only " +
         share(y.failed_pass_band_only) + ", stop band only " + share(y.failed_stop_band_only) +
         ", both " + share(y.failed_both);
}

std::string StatGainSpreadText(const StatResult& stat) {
  // Without trials there are no percentiles, and without a window there is no frequency for
  // front() to supply.
  if (stat.yield.trials <= 0 || stat.nominal.empty()) return "";
  const Percentiles& p = stat.trial_gain_db;
  return "gain at " + ShortText(stat.nominal.front().window.frequency, 7) +
         " Hz over these trials: 1 % " + FigureText("%.4f dB", p.p1) + ", 50 % " +
         FigureText("%.4f dB", p.p50) + ", 99 % " + FigureText("%.4f dB", p.p99) + " (" +
         std::to_string(stat.stable_trials) + " stable trials; " +
         std::to_string(stat.yield.unstable) + " unstable, left out)";
}

// Follows the wording of YieldText for a different result type, so the two should be kept in step.
std::string MaskYieldText(const MaskYield& y) {
  return "mask yield " + FigureText("%.2f %%", y.yield * 100) + " (" + std::to_string(y.passed) +
         " of " + std::to_string(y.trials) + "; 95 % interval " + FigureText("%.2f", y.low * 100) +
         " to " + FigureText("%.2f %%", y.high * 100) + "), unstable trials: " +
         std::to_string(y.unstable);
}

std::vector<std::string> PrecisionCapacitorBlocks(const Analysis& analysis) {
  std::vector<std::string> blocks;
  // These are the conditions under which WriteStat prints its 5 % line, so the note names the
  // block just when that line is there.
  if (analysis.stat && analysis.stat->yield.trials > 0 && analysis.stat->five_percent_capacitors)
    blocks.push_back(analysis.stat->block);
  // The search by name keeps out a block that is already listed from the STAT check.
  if (analysis.mask)
    for (const BlockResult& block : analysis.blocks)
      if (block.mask && block.mask->five_percent_capacitors &&
          std::find(blocks.begin(), blocks.end(), block.name) == blocks.end())
        blocks.push_back(block.name);
  return blocks;
}

}  // namespace morvane::sim
