/*
 * Writes the body of the HTML report, one function per section, from the figures in an Analysis
 * and, for the parts list, from the circuit file. Each section function opens with Heading and
 * must write the closing section tag itself on each way out; the tables between come from local
 * helpers that append to the same stream. Plain text is escaped once, by Html, Figure or Row,
 * while verdicts and pictures are markup already and go out as they are. A figure that does not
 * exist arrives as an empty optional, a flag or a non-finite number, and becomes a skipped row, an
 * empty cell or words.
 */
#include "sim/report/html_sections.h"

#include <cmath>
#include <cstdio>
#include <tuple>

#include "sim/choose/parts_list.h"
#include "sim/read/engineering_text.h"
#include "sim/read/text_util.h"
#include "sim/report/block_label.h"
#include "sim/report/safe_text.h"
#include "sim/report/yield_words.h"
#include "sim/solve/designators.h"

namespace morvane::sim {
namespace {

// A NaN or an infinity becomes the word "none", without the unit in the format. Some callers write
// the result without Html, so a format must not hold <, > or &. The text is cut at 63 characters.
std::string Format(const char* format, double value) {
  if (!std::isfinite(value)) return "none";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  std::string text = buffer;
  // No "-0.0000": a loss that is not there.
  if (text[0] == '-' && text.find_first_of("123456789") == std::string::npos) text.erase(0, 1);
  return text;
}

// Takes a fraction and shows its sign: 0.0123 gives "+1.230 %". A tiny negative error loses its
// minus in Format, while a zero keeps the plus of the format.
std::string Percent(double relative) { return Format("%+.3f %%", relative * 100); }

std::string Joined(const std::vector<std::string>& items, const char* between) {
  std::string text;
  for (const std::string& item : items) {
    // The separator depends on the text so far, not on the position, so empty items at the front
    // leave no separator behind.
    if (!text.empty()) text.append(between);
    text.append(item);
  }
  return text;
}
// For text from outside the code, such as block names, stage titles and notes. It must be applied
// once: a second pass would show the escapes themselves to the reader.
std::string Html(const std::string& text) { return XmlText(text); }

// A figure with its unit, kept on one line wherever the table is narrow.
std::string Figure(const std::string& text) {
  // Escaping comes first. The other way round, the & of each "&#160;" would be escaped in its turn
  // and the page would show the code instead of a space.
  std::string out = XmlText(text);
  for (std::size_t at = out.find(' '); at != std::string::npos; at = out.find(' ', at))
    out.replace(at, 1, "&#160;");
  return out;
}

// Leaves the section element open for the caller to close. Id and heading are written unescaped,
// and the id must match the entry in the contents list of html_page.cc.
void Heading(std::ostringstream& out, const char* id, const char* heading) {
  out << "<section id=\"" << id << "\">\n<h2>" << heading << "</h2>\n";
}

// One row of a two-column table of figures.
void Row(std::ostringstream& out, const std::string& what, const std::string& value) {
  // Escapes both arguments, so callers pass plain text and no markup.
  out << "<tr><th scope=\"row\">" << Html(what) << "</th><td class=\"n\">" << Html(value)
      << "</td></tr>\n";
}

// The result is markup; passing it through Html would print the tags.
std::string Verdict(bool pass) {
  return pass ? "<span class=\"pass\">PASS</span>" : "<span class=\"fail\">FAIL</span>";
}

void StepRows(std::ostringstream& out, const StepResponse& step) {
  if (!step.computed) return;
  // The output can end lower than it starts, as a high-pass filter's does when its step decays.
  // The same two figures are then named undershoot and fall time.
  const bool falls = step.final_value < step.start;
  // A NaN overshoot drops the rise time with it; the settling row below is still written.
  if (!std::isnan(step.overshoot_percent)) {
    Row(out, falls ? "step undershoot" : "step overshoot", Format("%.2f %%", step.overshoot_percent));
    Row(out, falls ? "step fall time (90 to 10 %)" : "step rise time (10 to 90 %)",
        DurationText(step.rise_s));
  }
  // When the response has not settled, the row gives the length of time that was looked at, not a
  // settling time.
  Row(out, "step settling to 1 %",
      step.settled ? DurationText(step.settling_1pct_s)
                   : "not within " + DurationText(step.window_s));
}

void FigureTable(std::ostringstream& out, const Analysis& analysis, const BlockResult& block,
                 bool exact) {
  out << "<table class=\"figures\">\n";
  // The sweep of an unstable block describes no real response, so one line replaces all the
  // figures. This way out closes the table itself.
  if (block.unstable) {
    out << "<tr><td class=\"fail\">UNSTABLE: a stage has non-positive damping; its sweep is not a "
           "response</td></tr>\n</table>\n";
    return;
  }
  Row(out, "pass-band gain", Format("%.4f dB", block.passband_db));
  // extra_db runs parallel to analysis.extra_frequencies: entry i of one belongs to entry i of the
  // other, so the gains must not outnumber the frequencies.
  for (std::size_t i = 0; i < block.extra_db.size(); ++i)
    Row(out, "gain at " + ShortText(analysis.extra_frequencies[i], 7) + " Hz",
        Format("%.4f dB", block.extra_db[i]));
  Row(out, "-3 dB frequency", Format("%.7g Hz", block.cutoff_hz));
  // With op-amps whose gain falls with frequency, a high-pass block has a second edge, above which
  // it stops passing the signal. With flat-gain op-amps there is no such edge to report.
  if (analysis.kind == 'H' && block.opamp_poles)
    Row(out, "upper -3 dB frequency", Format("%.7g Hz", block.upper_edge_hz));
  // A high-pass filter's stop band lies below Fc and a low-pass filter's above it, so the same two
  // fields are measured at Fc / 2 and Fc / 10 or at 2 x Fc and 10 x Fc.
  const bool high = analysis.kind == 'H';
  Row(out, high ? "stop band at Fc / 2" : "stop band at 2 x Fc",
      Format("%.4f dB below the pass band", block.stop_near_db));
  Row(out, high ? "stop band at Fc / 10" : "stop band at 10 x Fc",
      Format("%.4f dB below the pass band", block.stop_far_db));
  // The exact block is the reference of this figure, and its distance from itself would say
  // nothing.
  if (!exact) Row(out, "largest |gain - exact|", Format("%.4f dB", block.diff_exact_db));
  if (analysis.has_ideal) Row(out, "largest |gain - ideal|", Format("%.4f dB", block.diff_ideal_db));
  StepRows(out, block.step);
  if (block.gbw_need) Row(out, "GBW needed (every op-amp)", EngineeringText(block.gbw_need->block_hz, "Hz"));
  out << "</table>\n";
}

// The table has twelve columns, and each row must fill them: a stage without a fit spans eleven
// after its title, an unstable one ten after title and type, and a normal one writes ten cells
// there. A new column changes the header, both spans and the cells.
void StageTable(std::ostringstream& out, const BlockResult& block) {
  out << "<div class=\"wide\"><table class=\"stages\">\n<tr><th>stage</th><th>type</th><th>f0</th><th>Q</th>"
         "<th>gain</th><th>f0 err</th><th>Q err</th><th>gain err</th><th>target Q</th>"
         "<th>Q vs target</th><th>Q sensitivity to K</th><th>GBW rule of thumb</th></tr>\n";
  for (const StageResult& stage : block.stages) {
    out << "<tr><td>" << Html(stage.title) << "</td>";
    // Tested before stability, since type, Q and the stable flag come from the fit and mean
    // nothing without one.
    if (!stage.fit.fitted) {
      out << "<td colspan=\"11\">no figures: " << Html(stage.note) << "</td></tr>\n";
      continue;
    }
    out << "<td>" << TypeName(stage.fit.type) << "</td>";
    if (!stage.fit.stable) {
      out << "<td colspan=\"10\" class=\"fail\">UNSTABLE: damping not positive (Q = "
          << Html(ShortText(stage.fit.q, 4)) << ")</td></tr>\n";
      continue;
    }
    auto cell = [&](const std::string& text) { out << "<td class=\"n\">" << Figure(text) << "</td>"; };
    cell(Format("%.6g Hz", stage.fit.f0));
    cell(Format("%.5f", stage.fit.q));
    cell(Format("%.6g", stage.fit.gain));
    // A stage that was not compared, or has no target Q below, gets empty cells rather than zeros,
    // which would read as a perfect match. A shift from 1000 Hz to 1010 Hz, a relative error of
    // 0.01, shows as "+1.000 %".
    cell(stage.compared ? Percent(stage.f0_error) : "");
    cell(stage.compared ? Percent(stage.q_error) : "");
    cell(stage.compared ? Percent(stage.gain_error) : "");
    cell(stage.targeted ? Format("%.5f", stage.target_q) : "");
    cell(stage.targeted ? Percent(stage.q_target_error) : "");
    cell(std::isnan(stage.q_sensitivity_to_gain) ? "none" : Format("%.3f", stage.q_sensitivity_to_gain));
    cell(EngineeringText(stage.gbw, "Hz"));
    out << "</tr>\n";
  }
  out << "</table></div>\n";
  // Looks through the stages first, so that a block without flags leaves no empty list on the
  // page.
  bool flagged = false;
  for (const StageResult& stage : block.stages) flagged = flagged || !stage.flags.empty();
  if (!flagged) return;
  out << "<ul class=\"flags\">\n";
  for (const StageResult& stage : block.stages)
    for (const std::string& flag : stage.flags)
      out << "<li>" << Html(stage.title + ": " + flag) << "</li>\n";
  out << "</ul>\n";
}

// The windows show the nominal circuit, not the trials. Instability overrides both the gain and
// the verdict of each row, because a sweep can lie inside the window although the block is
// unstable.
void WindowTable(std::ostringstream& out, const StatResult& stat) {
  out << "<table>\n<tr><th>frequency</th><th>window</th><th>gain</th><th>verdict</th></tr>\n";
  for (const WindowResult& w : stat.nominal)
    out << "<tr><td class=\"n\">" << Html(ShortText(w.window.frequency, 7)) << " Hz</td><td class=\"n\">"
        << Html(ShortText(w.window.low_db, 6)) << " to " << Html(ShortText(w.window.high_db, 6))
        << " dB</td><td class=\"n\">"
        << (stat.unstable ? std::string("UNSTABLE") : Format("%.4f dB", w.gain_db)) << "</td><td>"
        << Verdict(w.pass && !stat.unstable) << "</td></tr>\n";
  out << "</table>\n";
}

// What the trials assumed of the parts and the yield they gave, in the
// text report's words: a yield is only as good as its assumptions.
void YieldLines(std::ostringstream& out, const Analysis& analysis, const StatResult& stat) {
  const YieldResult& y = stat.yield;
  out << "<p>Monte Carlo: " << y.trials << " trials, " << Html(PartsText(stat.parts)) << ", seed "
      << analysis.monte_carlo.seed << ".";
  // With no trials the paragraph ends after the assumptions; there is no yield to state. The
  // wording comes from the functions of yield_words.h, so a change there shows here too.
  if (y.trials > 0) {
    out << "<br/>\n<strong>" << Html(YieldText(y)) << "</strong>";
    if (stat.five_percent_capacitors)
      out << "<br/>\nwith 5 % capacitors, the same trials: "
          << Html(YieldText(*stat.five_percent_capacitors));
    const std::string spread = StatGainSpreadText(stat);
    if (!spread.empty()) out << "<br/>\n" << Html(spread);
  }
  out << "</p>\n";
}

// Said once where a yield is given with 5 % capacitors beside it.
void PrecisionCapacitorNote(std::ostringstream& out, const std::vector<std::string>& blocks) {
  if (blocks.empty()) return;
  out << "<p class=\"note\">The capacitors of " << Html(Joined(blocks, ", "))
      << " are tagged 1 %, which makes them precision parts (C0G/NP0 ceramic or film); common "
         "capacitors are 5 % or worse. The yield with 5 % capacitors, beside each yield above, "
         "is what --cap-tolerance 5 gives, from the same trials.</p>\n";
}

// Each block against the mask: its verdict and worst margin in each band.
void MaskMarginTable(std::ostringstream& out, const Analysis& analysis) {
  out << "<table>\n<tr><th>block</th><th>mask</th><th>pass-band margin</th>"
         "<th>stop-band margin</th></tr>\n";
  for (const BlockResult& block : analysis.blocks) {
    // Read without a test: each block must have its mask result by now. MaskSection is the one
    // caller, and HtmlPage calls that only when the analysis has a mask.
    const BlockMaskResult& m = *block.mask;
    out << "<tr><td>" << Html(BlockLabel(block.name)) << "</td><td>" << Verdict(m.pass) << "</td>";
    // One cell over both margin columns keeps the row as wide as the header's four.
    if (block.unstable)
      out << "<td colspan=\"2\" class=\"fail\">UNSTABLE: no margins</td>";
    else
      out << "<td class=\"n\">" << Figure(MarginText(m.pass_band)) << "</td><td class=\"n\">"
          << Figure(MarginText(m.stop_band)) << "</td>";
    out << "</tr>\n";
  }
  out << "</table>\n";
}

// Each tagged block's yield against the whole mask, with what its trials
// assumed, the 5 % capacitor figure and the bands its failures fail.
void MaskYields(std::ostringstream& out, const Analysis& analysis) {
  bool any = false;
  // The introduction is written once for all blocks, so it has to be known beforehand whether at
  // least one of them has a yield.
  for (const BlockResult& block : analysis.blocks) any = any || block.mask->yield;
  if (!any) return;
  out << "<p>Monte Carlo against the whole mask (a trial passes at every judged point): "
      << analysis.monte_carlo.trials << " trials, seed " << analysis.monte_carlo.seed << ".</p>\n";
  for (const BlockResult& block : analysis.blocks) {
    const BlockMaskResult& m = *block.mask;
    if (!m.yield) continue;
    out << "<p>" << Html(BlockLabel(block.name)) << ": " << Html(PartsText(m.parts))
        << "<br/>\n<strong>" << Html(MaskYieldText(*m.yield)) << "</strong>";
    if (m.five_percent_capacitors)
      out << "<br/>\nwith 5 % capacitors, the same trials: "
          << Html(MaskYieldText(*m.five_percent_capacitors));
    // Empty text means there are no shares to tell, and the line break is then left out with it.
    const std::string shares = FailingShares(*m.yield);
    if (!shares.empty()) out << "<br/>\n" << Html(shares);
    out << "</p>\n";
  }
}

void SensitivityTable(std::ostringstream& out, const StatResult& stat) {
  const GainSensitivity& s = stat.sensitivity;
  // Written as "not greater than zero" so that a NaN deviation also ends here. Past this point
  // stat.nominal must hold at least one window, since the sentence names the frequency of the
  // first.
  if (s.parts.empty() || !(s.first_order_sd_db > 0)) return;
  out << "<p>The gain at " << Html(ShortText(stat.nominal.front().window.frequency, 7))
      << " Hz spreads by " << Format("%.4f dB", s.first_order_sd_db)
      << " (standard deviation, first order); the parts that carry most of it:</p>\n"
         "<table>\n<tr><th>part</th><th>dB per %</th><th>share of the variance</th>"
         "<th>tolerance</th></tr>\n";
  // Relies on the parts being ordered by falling share: the loop stops after eight or at the first
  // share that is not above zero, and would miss later, larger ones in another order. A share of
  // 0.25 prints as "25.0 %".
  for (std::size_t i = 0; i < s.parts.size() && i < 8 && s.parts[i].share > 0; ++i) {
    const PartSensitivity& p = s.parts[i];
    out << "<tr><td>"
        << Html(PartLabel(p.resistor ? PartKind::kResistor : PartKind::kCapacitor, p.line,
                          p.designator))
        << "</td><td class=\"n\">" << Format("%+.4f", p.db_per_percent) << "</td><td class=\"n\">"
        << Format("%.1f %%", p.share * 100) << "</td><td class=\"n\">"
        << Html(ShortText(p.tolerance * 100, 3)) << " %</td></tr>\n";
  }
  out << "</table>\n";
}

// Reads analysis.stat without a test, for the frequency in the first row's name. CheckSection
// calls this after it has returned for a missing STAT section.
void SpreadTable(std::ostringstream& out, const Analysis& analysis, const SpreadFigures& f) {
  out << "<h3>Spread over " << f.trials << " trials of their own</h3>\n<table>\n"
         "<tr><th></th><th>1 %</th><th>50 %</th><th>99 %</th></tr>\n";
  // The format comes with each row because the figures differ in unit: two rows are in dB and one
  // in Hz.
  auto row = [&](const std::string& what, const Percentiles& p, const char* format) {
    out << "<tr><th scope=\"row\">" << Html(what) << "</th><td class=\"n\">" << Format(format, p.p1)
        << "</td><td class=\"n\">" << Format(format, p.p50) << "</td><td class=\"n\">"
        << Format(format, p.p99) << "</td></tr>\n";
  };
  row("gain at " + ShortText(analysis.stat->nominal.front().window.frequency, 7) + " Hz",
      f.stat_gain, "%.4f dB");
  row("-3 dB frequency", f.cutoff, "%.7g Hz");
  row("pass-band peaking", f.peaking, "%.4f dB");
  out << "</table>\n<p class=\"note\">" << f.unstable << " unstable trials left out.</p>\n";
}

void NoiseTable(std::ostringstream& out, const Analysis& analysis, const NoiseFigures& noise) {
  out << "<table class=\"figures\">\n";
  Row(out, "output noise", EngineeringText(noise.rms_v, "V") + " RMS");
  Row(out, "band", EngineeringText(noise.band.low_hz, "Hz") + " to " +
                       EngineeringText(noise.band.high_hz, "Hz"));
  Row(out, "referred to the input", EngineeringText(noise.input_rms_v, "V") + " RMS");
  // Both values are RMS voltages at the input, so their ratio needs no gain: 1 V over 10 µV gives
  // 20 x log10(100000) = 100 dB. The guard keeps the logarithm and the division away from zero.
  if (analysis.signal_v > 0 && noise.input_rms_v > 0)
    Row(out, "signal-to-noise ratio",
        Format("%.2f dB", 20 * std::log10(analysis.signal_v / noise.input_rms_v)));
  out << "</table>\n";
  // The first source is taken as the largest. If even that has no share above zero, a table of
  // sources would have no rows.
  if (noise.contributions.empty() || !(noise.contributions.front().share > 0)) return;
  out << "<table>\n<tr><th>source</th><th>share of the noise power</th><th>RMS at the "
         "output</th></tr>\n";
  // Shows at most five sources and ends at the first without a share, which again needs them in
  // falling order.
  for (std::size_t i = 0; i < noise.contributions.size() && i < 5; ++i) {
    const NoiseContribution& c = noise.contributions[i];
    if (!(c.share > 0)) break;
    out << "<tr><td>" << Html(c.label) << "</td><td class=\"n\">" << Format("%.1f %%", c.share * 100)
        << "</td><td class=\"n\">" << Figure(EngineeringText(c.rms_v, "V")) << "</td></tr>\n";
  }
  out << "</table>\n";
}

// Joins two independent judgements, the rails and the slew rate, each with its own words for a
// limit that was not given. Rails of 15 V and a slew rate of 500000 V/s that is too low give
// "within 15 V, SLEWS at 0.5 V/µs".
std::string HeadroomVerdict(const StageHeadroom& h) {
  std::string text = h.rails_v > 0 ? (h.clips ? "CLIPS at " : "within ") + ShortText(h.rails_v, 4) + " V"
                                   : std::string("no rails given");
  text += ", ";
  text += h.slew_rate > 0 ? (h.slews ? "SLEWS at " : "within ") + ShortText(h.slew_rate / 1e6, 4) +
                                " V/\xC2\xB5s"
                          : std::string("no slew rate given");
  // The largest signal that fits is added when one of the limits is broken. An infinite or NaN
  // value is left unsaid.
  if ((h.clips || h.slews) && std::isfinite(h.largest_signal_v))
    text += ": at most " + EngineeringText(h.largest_signal_v, "V") + " RMS fits";
  return text;
}

void HeadroomTable(std::ostringstream& out, const Analysis& analysis, const BlockResult& block) {
  // Without an input signal there are no volts to compare with a limit, so the table keeps its
  // three columns of relative peaks. With one it has seven, and header and rows must test the same
  // flag.
  const bool signal = analysis.signal_v > 0;
  out << "<div class=\"wide\"><table class=\"stages\">\n<tr><th>stage</th><th>output peak</th>"
         "<th>at</th>";
  if (signal) out << "<th>peak</th><th>slew needed</th><th>at</th><th>verdict</th>";
  out << "</tr>\n";
  for (const StageResult& stage : block.stages) {
    const StageHeadroom& h = stage.headroom;
    if (!h.known) continue;
    auto cell = [&](const std::string& text) { out << "<td class=\"n\">" << Figure(text) << "</td>"; };
    out << "<tr><td>" << Html(stage.title) << "</td>";
    cell(Format("%.4f dB", h.peak_db));
    cell(EngineeringText(h.peak_hz, "Hz"));
    if (signal) {
      cell(EngineeringText(h.peak_v, "V"));
      // The micro sign is written as its two UTF-8 bytes, which matches the charset the page
      // declares. The s may follow directly, since it is no hexadecimal digit and so ends the
      // escape.
      cell(ShortText(h.slew_needed / 1e6, 4) + " V/\xC2\xB5s");
      cell(EngineeringText(h.slew_hz, "Hz"));
      out << "<td" << (h.clips || h.slews ? " class=\"fail\"" : "") << ">" << Html(HeadroomVerdict(h))
          << "</td>";
    }
    out << "</tr>\n";
  }
  out << "</table></div>\n";
}

// Appears when at least one stage carries the flag that its stage table figures are for a
// flat-gain op-amp. Stages without the flag are skipped, as they have nothing to be compared with.
void WithOpAmpTable(std::ostringstream& out, const BlockResult& block) {
  bool any = false;
  for (const StageResult& stage : block.stages) any = any || stage.flat_opamp_figures;
  if (!any) return;
  out << "<p>With the op-amps as modelled, each stage's dominant pair of natural frequencies "
         "(the stage table gives the flat-gain op-amp's):</p>\n<table>\n<tr><th>stage</th>"
         "<th>f0</th><th>Q</th><th>f0 shift</th><th>Q shift</th></tr>\n";
  for (const StageResult& stage : block.stages) {
    if (!stage.flat_opamp_figures) continue;
    out << "<tr><td>" << Html(stage.title) << "</td>";
    // The calculation may find no dominant pair; the stage then keeps its row, with one cell
    // across the other four columns.
    if (!stage.with_opamp) {
      out << "<td colspan=\"4\">no dominant pair found</td></tr>\n";
      continue;
    }
    const NaturalPair& pair = *stage.with_opamp;
    // Shifts are relative to the flat-gain fit: an f0 of 990 Hz against 1000 Hz gives 990 / 1000 -
    // 1, shown as "-1.000 %".
    out << "<td class=\"n\">" << Figure(Format("%.6g Hz", pair.f0)) << "</td><td class=\"n\">"
        << Format("%.5f", pair.q) << "</td><td class=\"n\">" << Figure(Percent(pair.f0 / stage.fit.f0 - 1))
        << "</td><td class=\"n\">" << Figure(Percent(pair.q / stage.fit.q - 1)) << "</td></tr>\n";
  }
  out << "</table>\n";
}

// Levels are turned into distances below the pass band. With a pass band at 20 dB, a floor at -60
// dB reads as 80 dB below, and a rise to -50 dB as 70 dB below.
void FloorLine(std::ostringstream& out, const BlockResult& block) {
  if (!block.stop_band_floor) return;
  const StopBandFloor& f = *block.stop_band_floor;
  out << "<p>Stop band floor: ";
  if (!f.found)
    out << "none, the gain falls all the way to " << Html(EngineeringText(f.scan_end_hz, "Hz"));
  else
    out << Html(Format("%.4f dB", block.passband_db - f.floor_db)) << " below the pass band at "
        << Html(EngineeringText(f.floor_hz, "Hz")) << ", back up to "
        << Html(Format("%.4f dB", block.passband_db - f.rise_db)) << " below by "
        << Html(EngineeringText(f.rise_hz, "Hz"));
  out << ".</p>\n";
}

}  // namespace

void NoiseSection(std::ostringstream& out, const Analysis& analysis) {
  Heading(out, "noise", "Noise");
  // Decides the closing note: it either explains what the figures include or says why there are
  // none, so the section is never left blank.
  bool any = false;
  for (const BlockResult& block : analysis.blocks) {
    if (!block.noise) continue;
    any = true;
    out << "<h3>" << Html(BlockLabel(block.name)) << "</h3>\n";
    NoiseTable(out, analysis, *block.noise);
  }
  out << "<p class=\"note\">"
      << (any ? "Every resistor's thermal noise at " + ShortText(analysis.temperature_k, 6) +
                    " K and each op-amp's EN= and IN= where given; referred to the input: the "
                    "output's over the pass-band gain."
              : std::string("No noise figures: no block is stable, or the sweep is one point."))
      << "</p>\n</section>\n";
}

void HeadroomSection(std::ostringstream& out, const Analysis& analysis) {
  Heading(out, "headroom", "Headroom");
  if (analysis.signal_v > 0)
    out << "<p>With " << Html(EngineeringText(analysis.signal_v, "V")) << " RMS at the input ("
        << Html(EngineeringText(std::sqrt(2.0) * analysis.signal_v, "V")) << " peak).</p>\n";
  for (const BlockResult& block : analysis.blocks) {
    // Left out without a word here; the block's own table in the Blocks section says that it is
    // unstable.
    if (block.unstable) continue;
    out << "<h3>" << Html(BlockLabel(block.name)) << "</h3>\n";
    HeadroomTable(out, analysis, block);
    FloorLine(out, block);
    WithOpAmpTable(out, block);
  }
  out << "<p class=\"note\">Output peak: each stage's op-amp output over the block's input, the "
         "largest over the sweep.</p>\n</section>\n";
}

void DesignSection(std::ostringstream& out, const Analysis& analysis) {
  Heading(out, "design", "Design");
  out << "<table class=\"figures\">\n";
  const DesignHeader& h = analysis.header;
  // The header's values are used only when it is complete. Otherwise the kind and the reference
  // frequency come from the analysis, and the row says that they were assumed.
  if (h.complete()) {
    Row(out, "kind", std::string(h.kind == 'H' ? "high-pass" : "low-pass") + ", Butterworth");
    // Each stage is of second order, so three stages make order 6.
    Row(out, "stages", std::to_string(h.stages) + " (order " + std::to_string(2 * h.stages) + ")");
    Row(out, "Fc", ShortText(h.fc, 7) + " Hz");
    // The header holds the gain as a factor: 10 is shown with 20 x log10(10) = 20 dB beside it.
    Row(out, "gain", ShortText(h.gain, 7) + " (" + Format("%.4g dB", 20 * std::log10(h.gain)) + ")");
  } else {
    Row(out, "design", std::string("no complete header; taken as ") +
                           (analysis.kind == 'H' ? "high-pass" : "low-pass") + " around " +
                           EngineeringText(analysis.reference_hz, "Hz"));
  }
  // Needs at least one frequency, because front and back of an empty list are undefined.
  Row(out, "sweep", std::to_string(analysis.frequencies.size()) + " points from " +
                        ShortText(analysis.frequencies.front(), 7) + " Hz to " +
                        ShortText(analysis.frequencies.back(), 7) + " Hz");
  out << "</table>\n</section>\n";
}

void BlocksSection(std::ostringstream& out, const Analysis& analysis) {
  Heading(out, "blocks", "Blocks");
  for (std::size_t b = 0; b < analysis.blocks.size(); ++b) {
    const BlockResult& block = analysis.blocks[b];
    out << "<article class=\"block\">\n<h3>" << Html(BlockLabel(block.name)) << ": "
        << block.stages.size() << (block.stages.size() == 1 ? " stage" : " stages") << ", solved "
        << (block.solved_stage_by_stage ? "stage by stage" : "as one system") << "</h3>\n";
    out << "<div class=\"side-by-side\">\n";
    // The exact block is known by its index, not by its name; the flag drops the row that compares
    // a block with it.
    FigureTable(out, analysis, block, b == analysis.exact);
    StageTable(out, block);
    out << "</div>\n</article>\n";
  }
  out << "<p class=\"note\">GBW rule of thumb: 100 x Q x f0 x gain of the stage, not what it "
         "needs. Target Q: the Q of the Butterworth factor of the same rank. Q sensitivity to K: "
         "d ln Q / d ln K, moving the resistor from the op-amp's inverting input to its output. "
         "The step: a 1 V step at the input; overshoot in % of the step's height, the pass-band "
         "gain.</p>\n</section>\n";
}

void PictureSection(std::ostringstream& out, const PageSection& section, const std::string& svg,
                    const std::string& caption, const std::string& note) {
  Heading(out, section.id, section.heading);
  // An empty picture is the sign that there is none, and note then gives the reason. Note is not
  // used when there is a picture.
  if (svg.empty()) {
    out << "<p class=\"note\">" << Html(note) << "</p>\n</section>\n";
    return;
  }
  // Inline: the picture without its XML declaration, which only a file has.
  const std::size_t root = svg.find("<svg");
  // The SVG goes out unescaped, as markup, while the caption is plain text. If no root tag is
  // found, the text is taken from its start.
  out << "<figure>\n" << svg.substr(root == std::string::npos ? 0 : root)
      << "<figcaption>" << Html(caption) << "</figcaption>\n</figure>\n</section>\n";
}

void CheckSection(std::ostringstream& out, const Analysis& analysis) {
  Heading(out, "check", "STAT check");
  // The section is written even without a STAT section in the file, so that its link in the
  // contents list has a target.
  if (!analysis.stat) {
    out << "<p>No STAT section: nothing to check.</p>\n</section>\n";
    return;
  }
  const StatResult& stat = *analysis.stat;
  out << "<p>Block " << Html(BlockLabel(stat.block)) << ", nominal: " << Verdict(stat.pass);
  if (stat.unstable) out << " (the block is UNSTABLE: it fails whatever its sweep shows)";
  out << "</p>\n";
  WindowTable(out, stat);
  if (!stat.other_blocks.empty()) {
    out << "<p>The same window for the other blocks:";
    for (const auto& [name, pass] : stat.other_blocks) {
      // other_blocks holds a name and a verdict but not the stability, which has to be looked up
      // by name among the block results.
      bool unstable = false;
      for (const BlockResult& block : analysis.blocks) unstable |= block.name == name && block.unstable;
      // As the text report says it: an unstable block has no gain to judge.
      out << " " << Html(name) << " "
          << (unstable ? std::string("<span class=\"fail\">UNSTABLE</span>") : Verdict(pass));
    }
    out << "</p>\n";
  }
  YieldLines(out, analysis, stat);
  SensitivityTable(out, stat);
  if (analysis.spread_figures) SpreadTable(out, analysis, *analysis.spread_figures);
  // With a mask the note follows its yields, which it is about too.
  if (!analysis.mask && stat.yield.trials > 0 && stat.five_percent_capacitors)
    PrecisionCapacitorNote(out, {stat.block});
  out << "</section>\n";
}

void MaskSection(std::ostringstream& out, const Analysis& analysis) {
  // Read without a test, so the caller must make sure that there is a mask, as HtmlPage does.
  const JudgedMask& mask = *analysis.mask;
  Heading(out, "mask", "Mask");
  // Opens the table as well, which the loop over the two bands then fills.
  out << "<p>" << Html(MaskWords(mask.requirement) + " " + MaskGainText(analysis, mask)) << "</p>\n"
      << "<table class=\"figures\">\n";
  // Words more than figures: they wrap where the page is narrow.
  for (const auto& [band, limits, judged] :
       {std::tuple{"pass band", PassBandLimits(mask), &mask.pass},
        std::tuple{"stop band", StopBandLimit(mask), &mask.stop}})
    out << "<tr><th scope=\"row\">" << band << "</th><td>" << Html(limits) << ", "
        << Html(JudgedText(*judged, analysis)) << "</td></tr>\n";
  out << "</table>\n";
  MaskMarginTable(out, analysis);
  MaskYields(out, analysis);
  // One note for all the blocks it concerns, below their yields. CheckSection leaves its own note
  // out when there is a mask, so the reader meets it once.
  PrecisionCapacitorNote(out, PrecisionCapacitorBlocks(analysis));
  out << "</section>\n";
}

void PartsSection(std::ostringstream& out, const CircuitFile& file) {
  Heading(out, "parts", "Parts list");
  out << "<p class=\"note\">One board of each tagged block; the exact block's values are the "
         "reference the others are measured against, not parts to buy. Capacitors: C0G/NP0 or "
         "film.</p>\n<table class=\"parts\">\n<tr><th>block</th><th>qty</th><th>value</th>"
         "<th>series</th><th>tolerance</th><th>designators</th><th>lines</th><th>notes</th></tr>\n";
  for (const OrderLine& line : PartsList(file)) {
    // The numbers become text first because Joined works on strings. They need no escaping when
    // they are written, unlike the designators and notes.
    std::vector<std::string> numbers;
    for (int l : line.lines) numbers.push_back(std::to_string(l));
    const std::string designators = Joined(line.designators, " "), lines = Joined(numbers, " "),
                      notes = Joined(line.notes, "; ");
    // A reference row is marked twice, by a grey style and by a word, so the difference does not
    // hang on colour alone.
    out << "<tr" << (line.reference ? " class=\"reference\"" : "") << "><td>" << Html(line.block)
        << (line.reference ? " (reference)" : "") << "</td><td class=\"n\">" << line.quantity
        << "</td><td class=\"n\">"
        << Html(EngineeringText(line.value, line.capacitor ? kFaradUnit : kOhmUnit))
        << "</td><td>" << Html(line.series) << "</td><td class=\"n\">"
        << (line.tolerance > 0 ? Html(ShortText(line.tolerance * 100, 4)) + " %" : "")
        << "</td><td>" << Html(designators) << "</td><td>" << lines << "</td><td>" << Html(notes)
        << "</td></tr>\n";
  }
  out << "</table>\n</section>\n";
}

}  // namespace morvane::sim
