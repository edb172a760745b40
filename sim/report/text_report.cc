/*
 * Turns a finished Analysis into the plain-text report. TextReport opens one string stream and
 * hands it to the Write functions in the order the sections are to appear; they append to it and
 * keep no state between them, so moving a call moves its section. Optional results decide which
 * sections and columns exist, and a NaN figure is worded rather than printed as a number. Tables
 * line up because the headings and the rows are padded to the same widths, so a width has to be
 * changed in both places. The collected text passes through PrintableText once, at the very end.
 */
#include "sim/report/text_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>

#include "sim/read/engineering_text.h"
#include "sim/read/text_util.h"
#include "sim/report/figure_text.h"
#include "sim/report/safe_text.h"
#include "sim/report/yield_words.h"
#include "sim/solve/designators.h"

namespace morvane::sim {
namespace {

// A value that rounds to zero shows without a sign: "-0.0000 dB" would
std::string Stages(int count) {
  return std::to_string(count) + (count == 1 ? " stage" : " stages");
}

// Where a gain lies against the pass band: "3.0016 dB below the pass band".
std::string AgainstPassBand(double difference_db) {
  // The sign is taken off the figure here and comes back as a word, so -3.0016 reads "3.0016 dB
  // below".
  const std::string size = FigureText("%.4f dB", std::fabs(difference_db));
  // Compares the formatted text, not the number, so that the rounding decides: a difference of
  // -0.00003 dB prints as 0.0000 and is called level, where a test of the number would say "0.0000
  // dB below".
  if (size == "0.0000 dB") return "level with the pass band";
  return size + (difference_db < 0 ? " below" : " above") + " the pass band";
}

// NaN marks a frequency that does not exist and has to be caught first, since it fails both
// comparisons and would reach the last line. The unit is chosen before rounding to four figures:
// 1234567 gives "1.235 MHz", while 999.96 is still under 1e3 and gives "1000 Hz".
std::string Hertz(double hz) {
  if (std::isnan(hz)) return "none";
  if (hz >= 1e6) return FigureText("%.4g MHz", hz / 1e6);
  if (hz >= 1e3) return FigureText("%.4g kHz", hz / 1e3);
  return FigureText("%.4g Hz", hz);
}

// Takes a fraction, not a percentage: 0.0123 becomes "+1.230 %". The sign is written for gains as
// well as losses.
std::string Percent(double relative) { return FigureText("%+.3f %%", relative * 100); }

// Pads to `width` characters as a terminal shows them: a UTF-8 sequence
// (µ, Ω) is one.
std::string Pad(std::string text, std::size_t width) {
  // Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 are the ones that start a
  // character. "µs" is three bytes but counts as two, so columns holding units still line up.
  const std::size_t shown = static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  // The test also protects the unsigned subtraction, which would wrap to a huge count for a longer
  // text. Text as wide as the column or wider comes back uncut, so it touches the next column.
  if (shown < width) text.append(width - shown, ' ');
  return text;
}

// The GBW the stage needs by simulation, as a last column or a remark.
std::string SimulatedNeed(const BlockResult& block, std::size_t stage) {
  // stage_hz runs parallel to block.stages, so `stage` has to be an index into the same block's
  // stages.
  if (!block.gbw_need) return "";
  return Hertz(block.gbw_need->stage_hz[stage]);
}

// Writes one row per stage in one of three forms: no fit, with the note that says why; unstable,
// with its raw figures in words; or the full set of columns. The heading of the last columns
// depends on gbw_need, and the rows below test the same field to match it.
void WriteStages(std::ostringstream& out, const BlockResult& block) {
  out << "  " << Pad("stage", 10) << Pad("type", 11) << Pad("f0 Hz", 13) << Pad("Q", 9)
      << Pad("gain", 10) << Pad("f0 err", 11) << Pad("Q err", 11) << Pad("gain err", 11)
      << (block.gbw_need ? Pad("GBW rule of thumb", 19) + "GBW needed" : "GBW rule of thumb")
      << "\n";
  for (std::size_t k = 0; k < block.stages.size(); ++k) {
    const StageResult& stage = block.stages[k];
    out << "  " << Pad(stage.title, 10);
    // Without a fit there are no figures to put in columns. The simulated GBW need is looked up by
    // the stage's index and not from the fit, so it can still be given, as a remark at the end of
    // the row.
    if (!stage.fit.fitted) {
      out << "no figures: " << stage.note;
      if (block.gbw_need) out << "; GBW needed " << SimulatedNeed(block, k);
      out << "\n";
      continue;
    }
    out << Pad(TypeName(stage.fit.type), 11);
    // An unstable stage gets its Q, f0 and gain in words and no errors or GBW. Its Q can be
    // negative or otherwise odd, which the fixed columns are not meant for.
    if (!stage.fit.stable) {
      out << "UNSTABLE: damping not positive (Q = " << ShortText(stage.fit.q, 4) << ", f0 "
          << (std::isnan(stage.fit.f0) ? std::string("none") : Hertz(stage.fit.f0)) << ", gain "
          << ShortText(stage.fit.gain, 6) << ")\n";
      continue;
    }
    out << Pad(FigureText("%.6g", stage.fit.f0), 13) << Pad(FigureText("%.5f", stage.fit.q), 9)
        << Pad(FigureText("%.6g", stage.fit.gain), 10);
    // The 33 blanks stand for the three error columns of 11 characters, so that the GBW figure
    // stays under its heading when the stage has nothing to be compared with.
    if (stage.compared)
      out << Pad(Percent(stage.f0_error), 11) << Pad(Percent(stage.q_error), 11)
          << Pad(Percent(stage.gain_error), 11);
    else
      out << Pad("", 33);
    // The rule-of-thumb figure is padded when the simulated need follows it; as the last column it
    // is left unpadded, which avoids trailing blanks.
    out << (block.gbw_need ? Pad(Hertz(stage.gbw), 19) + SimulatedNeed(block, k) : Hertz(stage.gbw))
        << "\n";
  }
}

// Each stage against the Butterworth factor it stands for, with how hard its
// Q leans on its gain; then whatever is impractical about it.
void WriteTargetsAndFlags(std::ostringstream& out, const BlockResult& block) {
  // The table appears when at least one stage has a Butterworth target or a Q sensitivity. Once it
  // appears, every stage gets a row, with blanks or words where a figure is lacking.
  bool any = false;
  for (const StageResult& stage : block.stages)
    any = any || stage.targeted || !std::isnan(stage.q_sensitivity_to_gain);
  if (any) {
    out << "  " << Pad("stage", 10) << Pad("target Q", 11) << Pad("f0 vs Fc", 11)
        << Pad("Q vs target", 13) << "Q sensitivity to K\n";
    for (const StageResult& stage : block.stages) {
      out << "  " << Pad(stage.title, 10);
      // The 35 blanks equal the three target columns, 11 + 11 + 13, and keep the sensitivity in
      // its place.
      if (stage.targeted)
        out << Pad(FigureText("%.5f", stage.target_q), 11) << Pad(Percent(stage.f0_target_error), 11)
            << Pad(Percent(stage.q_target_error), 13);
      else
        out << Pad("", 35);
      // NaN is how a stage without a gain resistor is marked, so it is worded as a reason rather
      // than as a missing number.
      out << (std::isnan(stage.q_sensitivity_to_gain) ? std::string("none (no gain resistor)")
                                                      : FigureText("%.3f", stage.q_sensitivity_to_gain))
          << "\n";
    }
  }
  // The flags do not depend on the table above and are written even when no stage had a target.
  for (const StageResult& stage : block.stages)
    for (const std::string& flag : stage.flags) out << "  " << stage.title << ": " << flag << "\n";
  // Looks through the stages first, so that a block without sensitivities gets no bare heading.
  bool sensitivities = false;
  for (const StageResult& stage : block.stages)
    sensitivities = sensitivities || !stage.sensitivities.empty();
  if (!sensitivities) return;
  // The figures are relative changes over relative changes: -0.5 under f0 means that a part 1 %
  // larger lowers f0 by about 0.5 %. The heading's first column is 26 wide because the rows fill
  // it with a title of 10 and a part label of 16.
  out << "  " << Pad("d ln y / d ln x", 26) << Pad("f0", 10) << Pad("Q", 10) << "gain\n";
  for (const StageResult& stage : block.stages)
    for (const PartFigures& part : stage.sensitivities)
      out << "  " << Pad(stage.title, 10)
          << Pad(PartLabel(part.resistor ? PartKind::kResistor : PartKind::kCapacitor, part.line,
                           part.designator),
                 16)
          << Pad(FigureText("%+.4f", part.f0), 10) << Pad(FigureText("%+.4f", part.q), 10)
          << FigureText("%+.4f", part.gain) << "\n";
}

// The response to a step at the input: how far it swings past where it
// settles, how fast it gets there, when it stays within 1 %.
void WriteStep(std::ostringstream& out, const StepResponse& step) {
  // A response that was not computed gets a line when there is a note to explain it; with an empty
  // note the report says nothing about the step.
  if (!step.computed) {
    if (!step.note.empty()) out << "  " << Pad("step response", 24) << "none: " << step.note << "\n";
    return;
  }
  // The output of a high-pass jumps up with the input and then decays, so it starts above the
  // value it settles at. Starting at 2 V and settling at 0 V makes `falls` true, and the words
  // turn to undershoot and fall time.
  const bool falls = step.final_value < step.start;
  // NaN means there is no change between start and end for a percentage to refer to. Both voltages
  // are given instead, and the settling time below is still written.
  if (std::isnan(step.overshoot_percent)) {
    out << "  " << Pad("step response", 24) << "no step to follow: the output starts at "
        << EngineeringText(step.start, "V") << " and settles at "
        << EngineeringText(step.final_value, "V") << " (1 V in)\n";
  } else {
    out << "  " << Pad(falls ? "step undershoot" : "step overshoot", 24)
        << FigureText("%.2f %%", step.overshoot_percent) << (falls ? " (below where it settles)" : "")
        << "\n";
    out << "  " << Pad(falls ? "step fall time" : "step rise time", 24)
        << DurationText(step.rise_s) << (falls ? " (90 to 10 %)" : " (10 to 90 %)") << "\n";
  }
  // When the output did not settle, settling_1pct_s is not used; the line gives the length of the
  // window that was followed instead.
  out << "  " << Pad("step settling time", 24)
      << (step.settled ? DurationText(step.settling_1pct_s) + " (to within 1 %)"
                       : "not within " + DurationText(step.window_s)) << "\n";
}

// The dominant pair of each stage the op-amps make more than second order,
// beside the flat-gain figures the stage table gives.
void WriteStagesWithOpAmp(std::ostringstream& out, const BlockResult& block) {
  // The table is for the stages marked flat_opamp_figures, whose row in the stage table comes from
  // ideal flat-gain op-amps. A block without such a stage gets no heading.
  bool any = false;
  for (const StageResult& stage : block.stages) any = any || stage.flat_opamp_figures;
  if (!any) return;
  out << "  " << Pad("stage", 10) << Pad("with op-amp", 14) << Pad("f0 Hz", 13) << Pad("Q", 11)
      << Pad("f0 shift", 11) << "Q shift\n";
  for (const StageResult& stage : block.stages) {
    if (!stage.flat_opamp_figures) continue;
    out << "  " << Pad(stage.title, 10);
    // An empty with_opamp means that no dominant pair was found. The row says so and ends here,
    // because the pair is dereferenced just below.
    if (!stage.with_opamp) {
      out << "no dominant pair found\n";
      continue;
    }
    const NaturalPair& pair = *stage.with_opamp;
    // The shifts are ratios to the flat-gain fit less one: a pair at 990 Hz beside a fit of 1000
    // Hz gives 0.99 - 1, shown as "-1.000 %".
    out << Pad("fitted", 14) << Pad(FigureText("%.6g", pair.f0), 13) << Pad(FigureText("%.5f", pair.q), 11)
        << Pad(Percent(pair.f0 / stage.fit.f0 - 1), 11) << Percent(pair.q / stage.fit.q - 1)
        << "\n";
  }
}

// "within 13 V", "CLIPS at 13 V" or "no rails given"; the same for the slew.
std::string Verdict(const StageHeadroom& h) {
  // A rail voltage of zero or less means none was given, and `clips` is then not looked at.
  std::string text = h.rails_v > 0 ? (h.clips ? "CLIPS at " : "within ") +
                                         ShortText(h.rails_v, 4) + " V"
                                   : std::string("no rails given");
  text += ", ";
  // The slew rate is held in volts per second and shown per microsecond, so 13e6 reads "13 V/µs".
  // The two escaped bytes are the UTF-8 form of µ, and the s after them is no hex digit, so it
  // does not run into the escape.
  text += h.slew_rate > 0 ? (h.slews ? "SLEWS at " : "within ") +
                                ShortText(h.slew_rate / 1e6, 4) + " V/\xC2\xB5s"
                          : std::string("no slew rate given");
  // The largest signal that fits matters when a limit is exceeded; an infinite or NaN value is
  // left out of the sentence.
  if ((h.clips || h.slews) && std::isfinite(h.largest_signal_v))
    text += ": at most " + EngineeringText(h.largest_signal_v, "V") + " RMS fits";
  return text;
}

// Each stage's op-amp output over the block's input, its peak over the
// sweep, and with a signal what it swings and slews.
void WriteHeadroom(std::ostringstream& out, const Analysis& analysis, const BlockResult& block) {
  // Headroom is known stage by stage, and the stages without it are skipped below, so the heading
  // needs at least one that has it.
  bool any = false;
  for (const StageResult& stage : block.stages) any = any || stage.headroom.known;
  if (!any) return;
  // Without a signal level there are no volts to give. The table then stops after the peak gain
  // and its frequency, and the verdict on rails and slew is not written.
  const bool signal = analysis.signal_v > 0;
  // The signal is given as RMS and its peak is that of a sine, the square root of two times as
  // much: 1 V RMS is 1.414 V peak.
  if (signal)
    out << "  with " << EngineeringText(analysis.signal_v, "V") << " RMS at the input ("
        << EngineeringText(std::numbers::sqrt2 * analysis.signal_v, "V") << " peak):\n";
  // "at" is padded when the signal columns follow and bare when it ends the line; the rows below
  // make the same choice.
  out << "  " << Pad("stage", 10) << Pad("output peak", 14) << (signal ? Pad("at", 13) : "at");
  if (signal) out << Pad("peak", 12) << Pad("slew needed", 15) << Pad("at", 13) << "verdict";
  out << "\n";
  for (const StageResult& stage : block.stages) {
    const StageHeadroom& h = stage.headroom;
    if (!h.known) continue;
    out << "  " << Pad(stage.title, 10) << Pad(FigureText("%.4f dB", h.peak_db), 14)
        << (signal ? Pad(Hertz(h.peak_hz), 13) : Hertz(h.peak_hz));
    if (signal)
      out << Pad(EngineeringText(h.peak_v, "V"), 12)
          << Pad(ShortText(h.slew_needed / 1e6, 4) + " V/\xC2\xB5s", 15) << Pad(Hertz(h.slew_hz), 13)
          << Verdict(h);
    out << "\n";
  }
}

// The RMS noise over the band, referred to the input, and its largest shares.
void WriteNoise(std::ostringstream& out, const Analysis& analysis, const NoiseFigures& noise) {
  out << "  " << Pad("output noise", 24) << EngineeringText(noise.rms_v, "V") << " RMS from "
      << Hertz(noise.band.low_hz) << " to " << Hertz(noise.band.high_hz)
      << (noise.opamp_noise ? "" : " (resistors only: no op-amp noise given)") << "\n";
  out << "  " << Pad("referred to the input", 24) << EngineeringText(noise.input_rms_v, "V")
      << " RMS\n";
  // Signal and noise are both taken at the input, so the filter's gain drops out: 1 V over 100 µV
  // is a ratio of 10000, or 80 dB. Testing both for more than zero keeps the division and the
  // logarithm defined.
  if (analysis.signal_v > 0 && noise.input_rms_v > 0)
    out << "  " << Pad("signal-to-noise ratio", 24)
        << FigureText("%.2f dB", 20 * std::log10(analysis.signal_v / noise.input_rms_v)) << " for "
        << EngineeringText(analysis.signal_v, "V") << " RMS at the input\n";
  // Takes the first five as the largest, which relies on the contributions being sorted by share,
  // largest first. Fewer than five are listed when there are fewer, or when the shares reach zero.
  const std::size_t shown = std::min<std::size_t>(5, noise.contributions.size());
  // The count is tested first because front() needs an entry. Written as "not greater than zero",
  // the second test also catches a NaN share.
  if (shown == 0 || !(noise.contributions.front().share > 0)) return;
  out << "  the parts that carry most of it:\n";
  for (std::size_t i = 0; i < shown && noise.contributions[i].share > 0; ++i)
    out << "    " << Pad(noise.contributions[i].label, 24)
        << FigureText("%.1f %% of the noise power", noise.contributions[i].share * 100) << "\n";
}

// Where the stop band comes back up, when the op-amps' output resistance lets it.
void WriteStopBandFloor(std::ostringstream& out, const BlockResult& block) {
  if (!block.stop_band_floor) return;
  const StopBandFloor& f = *block.stop_band_floor;
  out << "  " << Pad("stop band floor", 24);
  // The scan can end without the gain turning up again; the line then tells how far it looked.
  if (!f.found) {
    out << "none: the gain falls all the way to " << Hertz(f.scan_end_hz) << "\n";
    return;
  }
  // floor_db and rise_db are gains, so the depth is the pass-band gain less each of them: a pass
  // band at 6 dB and a floor at -54 dB give "60.0000 dB below the pass band".
  out << FigureText("%.4f dB below the pass band", block.passband_db - f.floor_db) << " at "
      << Hertz(f.floor_hz) << "; back up to "
      << FigureText("%.4f dB below", block.passband_db - f.rise_db) << " by " << Hertz(f.rise_hz)
      << "\n";
}

// Writes one block: its response figures, then the stage tables, the headroom and the noise.
// `exact` marks the block the others are measured against and leaves out its comparison with
// itself.
void WriteBlock(std::ostringstream& out, const Analysis& analysis, const BlockResult& block,
                bool exact) {
  out << "\nBlock " << block.name << (exact ? " (exact values)" : "") << ": "
      << Stages(static_cast<int>(block.stages.size())) << ", solved "
      << (block.solved_stage_by_stage ? "stage by stage" : "as one system") << "\n";
  // An unstable circuit has no steady response, so the gains, the cutoff, the stop band and the
  // step are left out together. The stage tables after this branch are still written, since they
  // show which stage is at fault.
  if (block.unstable) {
    out << "  *** UNSTABLE: a stage has non-positive damping. Its sweep is not a response\n"
           "  *** and no gain figures are given for this block.\n";
  } else {
    // extra_db[i] belongs to analysis.extra_frequencies[i], so the two lists have to keep the same
    // order. Each gain is shown as it is and then against the pass band: -3 dB beside a pass band
    // of 0.0016 dB reads "3.0016 dB below the pass band".
    out << "  " << Pad("pass-band gain", 24) << FigureText("%.4f dB", block.passband_db) << "\n";
    for (std::size_t i = 0; i < block.extra_db.size(); ++i)
      out << "  " << Pad("gain at " + ShortText(analysis.extra_frequencies[i], 7) + " Hz", 24)
          << FigureText("%.4f dB", block.extra_db[i]) << " ("
          << AgainstPassBand(block.extra_db[i] - block.passband_db) << ")\n";
    out << "  " << Pad("-3 dB frequency", 24)
        << (std::isnan(block.cutoff_hz) ? std::string("not found")
                                        : FigureText("%.7g Hz", block.cutoff_hz))
        << "\n";
    // An ideal high-pass has no upper edge. One appears when the op-amps are modelled with poles,
    // as their gain gives out at high frequency.
    if (analysis.kind == 'H' && block.opamp_poles)
      out << "  " << Pad("upper -3 dB frequency", 24)
          << (std::isnan(block.upper_edge_hz) ? std::string("not found")
                                              : FigureText("%.7g Hz", block.upper_edge_hz))
          << " (where the op-amps' gain-bandwidth ends the pass band)\n";
    // The stop band of a high-pass lies below Fc, so the near and far figures are labelled with Fc
    // divided by 2 and 10 in place of multiplied.
    const bool high = analysis.kind == 'H';
    out << "  " << Pad(high ? "stop band at Fc / 2" : "stop band at 2 x Fc", 24)
        << FigureText("%.4f dB below the pass band", block.stop_near_db) << "\n";
    out << "  " << Pad(high ? "stop band at Fc / 10" : "stop band at 10 x Fc", 24)
        << FigureText("%.4f dB below the pass band", block.stop_far_db) << "\n";
    WriteStopBandFloor(out, block);
    if (!exact)
      out << "  " << Pad("largest |gain - exact|", 24)
          << FigureText("%.4f dB over the sweep", block.diff_exact_db) << "\n";
    if (analysis.has_ideal)
      out << "  " << Pad("largest |gain - ideal|", 24)
          << FigureText("%.4f dB over the sweep", block.diff_ideal_db) << "\n";
    WriteStep(out, block.step);
  }
  // Stands outside the branch above, so it is written for an unstable block too when a need was
  // worked out.
  if (block.gbw_need)
    out << "  " << Pad("GBW needed", 24) << Hertz(block.gbw_need->block_hz)
        << " (every op-amp of the block)\n";
  WriteStages(out, block);
  WriteStagesWithOpAmp(out, block);
  WriteTargetsAndFlags(out, block);
  WriteHeadroom(out, analysis, block);
  // A stable block without noise figures gets a line naming the option that supplies a band; for
  // an unstable block their absence passes without a word.
  if (block.noise)
    WriteNoise(out, analysis, *block.noise);
  else if (!block.unstable)
    out << "  " << Pad("output noise", 24) << "the sweep is one point: give --noise-band F1:F2\n";
}

// "1 % a, 50 % b, 99 % c" with each figure in the unit `format` gives.
std::string Spread(const Percentiles& p, const char* format) {
  // The median stands for all three: when it is NaN nothing is printed but the words. Otherwise
  // the 1 % and 99 % figures are printed as they are.
  if (std::isnan(p.p50)) return "not found";
  auto one = [&](double v) { return FigureText(format, v); };
  return "1 % " + one(p.p1) + ", 50 % " + one(p.p50) + ", 99 % " + one(p.p99);
}

// Needs analysis.stat with at least one nominal window, because the check frequency is read from
// there. WriteStat, its caller, works from that same result.
void WriteSpreadFigures(std::ostringstream& out, const Analysis& analysis,
                        const SpreadFigures& figures) {
  // The percentiles rest on the stable trials alone: 1000 trials with 12 unstable leave 988.
  const int stable = figures.trials - figures.unstable;
  out << "  spread over " << figures.trials << " trials of their own (seed "
      << figures.seed << "): " << figures.unstable
      << " unstable, left out; percentiles of the " << stable << " others:\n";
  // With no stable trial there is nothing to take percentiles of, and the line already written,
  // with its count of unstable trials, says enough.
  if (stable <= 0) return;
  out << "    "
      << Pad("gain at " + ShortText(analysis.stat->nominal.front().window.frequency, 7) + " Hz", 22)
      << Spread(figures.stat_gain, "%.4f dB") << "\n";
  out << "    " << Pad("-3 dB frequency", 22) << Spread(figures.cutoff, "%.7g Hz");
  // Trials whose gain never falls 3 dB within ten decades have no such figure.
  if (figures.cutoff_not_found > 0 && figures.cutoff_not_found < stable)
    out << " (" << figures.cutoff_not_found << " of the " << stable << ": not found)";
  out << "\n";
  out << "    " << Pad("peaking", 22) << Spread(figures.peaking, "%.4f dB")
      << " (above the pass band, 0 where none)\n";
}

// The parts that carry most of the STAT gain's variance, to buy better.
void WriteSensitivity(std::ostringstream& out, const StatResult& stat) {
  const GainSensitivity& s = stat.sensitivity;
  // Without parts, or with a spread that is zero or NaN, there are no shares worth naming. The
  // second test is written as a negation so that NaN ends here too.
  if (s.parts.empty() || !(s.first_order_sd_db > 0)) return;
  out << "  the gain at " << ShortText(stat.nominal.front().window.frequency, 7)
      << " Hz spreads by " << FigureText("%.4f dB", s.first_order_sd_db)
      << " (standard deviation, first order); the parts that carry most of it:\n";
  const std::size_t shown = std::min<std::size_t>(5, s.parts.size());
  // Stops at five parts or at the first share that is not above zero, which relies on the parts
  // being sorted by share, largest first.
  for (std::size_t i = 0; i < shown && s.parts[i].share > 0; ++i) {
    const PartSensitivity& p = s.parts[i];
    // Share and tolerance are fractions and are scaled to percent here: a tolerance of 0.01 reads
    // "1 % part".
    out << "    "
        << Pad(PartLabel(p.resistor ? PartKind::kResistor : PartKind::kCapacitor, p.line,
                         p.designator),
               20)
        << Pad(FigureText("%+.4f dB per %%", p.db_per_percent), 20)
        << FigureText("%.1f %% of the variance", p.share * 100) << " ("
        << ShortText(p.tolerance * 100, 3) << " % part)\n";
  }
}

// The gain at the check frequency over the yield's own trials.
void WriteStatGainSpread(std::ostringstream& out, const StatResult& stat) {
  // The text is empty when there were no trials or no window, and the line is then dropped.
  const std::string spread = StatGainSpreadText(stat);
  if (!spread.empty()) out << "  " << spread << "\n";
}

// The same trials' yield with the capacitors bought at 5 %, beside the tagged one.
std::string FivePercentText(const YieldResult& y) {
  return "with 5 % capacitors, the same trials: " + YieldText(y);
}

// The results for the other blocks carry a name and a pass flag but no stability, so that is
// looked up by name. A name that no block bears counts as stable.
bool Unstable(const Analysis& analysis, const std::string& block) {
  for (const BlockResult& result : analysis.blocks)
    if (result.name == block) return result.unstable;
  return false;
}

// Writes the nominal check first and then what the trials say about it: the yield, the gain spread
// and the parts behind it. The spread figures come last and belong to this section, so without a
// STAT result they do not appear.
void WriteStat(std::ostringstream& out, const Analysis& analysis, const StatResult& stat) {
  out << "\nSTAT check of block " << stat.block << "\n";
  // Instability overrides the sweep: the windows below show UNSTABLE for the gain and FAIL for the
  // verdict even where w.pass is true.
  if (stat.unstable) out << "  the block is UNSTABLE: it fails whatever its sweep shows\n";
  // An unstable block has no steady gain to hold against a window.
  for (const WindowResult& w : stat.nominal)
    out << "  gain at " << ShortText(w.window.frequency, 7)
        << " Hz: " << (stat.unstable ? std::string("UNSTABLE") : FigureText("%.4f dB", w.gain_db))
        << ", window " << ShortText(w.window.low_db, 6) << " dB to "
        << ShortText(w.window.high_db, 6) << " dB: " << (w.pass && !stat.unstable ? "PASS" : "FAIL")
        << "\n";
  out << "  nominal: " << (stat.pass ? "PASS" : "FAIL") << "\n";
  if (!stat.other_blocks.empty()) {
    // UNSTABLE is tested before the pass flag here as well, so a block whose sweep happens to fit
    // the window is not shown as passing.
    out << "  the same window for the other blocks:";
    for (const auto& [name, pass] : stat.other_blocks)
      out << " " << name << (Unstable(analysis, name) ? " UNSTABLE" : pass ? " PASS" : " FAIL");
    out << "\n";
  }
  const YieldResult& y = stat.yield;
  const MonteCarloOptions& mc = analysis.monte_carlo;
  out << "  Monte Carlo: " << y.trials << " trials, " << PartsText(stat.parts) << ", seed "
      << mc.seed << "\n";
  // With no trials run, a yield would be a share of nothing. The line above still states the count
  // of zero and the assumptions.
  if (y.trials > 0) out << "  " << YieldText(y) << "\n";
  if (y.trials > 0 && stat.five_percent_capacitors)
    out << "  " << FivePercentText(*stat.five_percent_capacitors) << "\n";
  WriteStatGainSpread(out, stat);
  WriteSensitivity(out, stat);
  if (analysis.spread_figures) WriteSpreadFigures(out, analysis, *analysis.spread_figures);
}

// The mask, where it was judged, each block's margins, and the yield of
// each tagged block against it.
void WriteMask(std::ostringstream& out, const Analysis& analysis, const JudgedMask& mask) {
  const MaskRequirement& requirement = mask.requirement;
  out << "\nMask " << MaskWords(requirement) << " " << MaskGainText(analysis, mask) << "\n";
  out << "  pass band: " << PassBandLimits(mask) << ", " << JudgedText(mask.pass, analysis) << "\n";
  out << "  stop band: " << StopBandLimit(mask) << ", " << JudgedText(mask.stop, analysis) << "\n";
  out << "  " << Pad("block", 10) << Pad("mask", 10) << Pad("pass-band margin", 26)
      << "stop-band margin\n";
  // Once the analysis has a judged mask, every block must carry a mask result of its own, because
  // block.mask is dereferenced here and in the loops below.
  for (const BlockResult& block : analysis.blocks) {
    const BlockMaskResult& m = *block.mask;
    out << "  " << Pad(block.name, 10) << Pad(m.pass ? "PASS" : "FAIL", 10);
    if (block.unstable)
      out << "UNSTABLE: no margins\n";
    else
      out << Pad(MarginText(m.pass_band), 26) << MarginText(m.stop_band) << "\n";
  }
  // Looks for a yield first, so that the Monte Carlo heading is not left standing over an empty
  // list.
  bool any_yield = false;
  for (const BlockResult& block : analysis.blocks) any_yield = any_yield || block.mask->yield;
  if (!any_yield) return;
  out << "  Monte Carlo against the whole mask (a trial passes at every judged point): "
      << analysis.monte_carlo.trials << " trials, seed " << analysis.monte_carlo.seed << "\n";
  for (const BlockResult& block : analysis.blocks) {
    const BlockMaskResult& m = *block.mask;
    if (!m.yield) continue;
    out << "  " << block.name << ": " << PartsText(m.parts) << "\n";
    out << "    " << MaskYieldText(*m.yield) << "\n";
    if (m.five_percent_capacitors)
      out << "    with 5 % capacitors, the same trials: " << MaskYieldText(*m.five_percent_capacitors)
          << "\n";
    // Empty when none of the stable trials failed, and then no line is written.
    const std::string shares = FailingShares(*m.yield);
    if (!shares.empty()) out << "    " << shares << "\n";
  }
}

// Said once, under every yield given with 5 % capacitors beside it.
void WritePrecisionCapacitorNote(std::ostringstream& out, const Analysis& analysis) {
  // The list holds the blocks that had a 5 % yield printed above, without repeats, so a block in
  // both the STAT and the mask section is named once.
  const std::vector<std::string> blocks = PrecisionCapacitorBlocks(analysis);
  if (blocks.empty()) return;
  std::string names;
  for (const std::string& name : blocks) names += (names.empty() ? "" : ", ") + name;
  out << "\nNote: the capacitors of " << names
      << " are tagged 1 %, which makes them precision parts (C0G/NP0 ceramic\n"
         "or film); common capacitors are 5 % or worse. The yield with 5 % capacitors, beside "
         "each yield\nabove, is what --cap-tolerance 5 gives, from the same trials.\n";
}

}  // namespace

// The design and the sweep come first, then the blocks in their order, then the notes that explain
// the tables' columns once for all blocks, and after those the checks. The analysis must hold at
// least one sweep frequency, since the first and the last are read below.
std::string TextReport(const Analysis& analysis) {
  std::ostringstream out;
  out << "morvane-sim: " << analysis.file << "\n";
  // With a complete header the design is described from it. A stage is second order, so three
  // stages are shown as order 6, and a gain of 10 as 20 dB. Otherwise the kind and the reference
  // frequency come from the analysis.
  const DesignHeader& h = analysis.header;
  if (h.complete())
    out << "Design: " << (h.kind == 'H' ? "high-pass" : "low-pass") << ", " << Stages(h.stages)
        << " (order " << 2 * h.stages << "), Fc " << ShortText(h.fc, 7) << " Hz, gain "
        << ShortText(h.gain, 7) << " (" << FigureText("%.4g dB", 20 * std::log10(h.gain)) << ")\n";
  else
    out << "Design: no complete header; taken as "
        << (analysis.kind == 'H' ? "high-pass" : "low-pass") << " around "
        << Hertz(analysis.reference_hz) << ", no ideal curve\n";
  out << "Sweep: " << analysis.frequencies.size()
      << (analysis.frequencies.size() == 1 ? " point from " : " points from ")
      << ShortText(analysis.frequencies.front(), 7) << " Hz to "
      << ShortText(analysis.frequencies.back(), 7) << " Hz\n";
  // The exact block is known by its index in the list, not by its name.
  for (std::size_t b = 0; b < analysis.blocks.size(); ++b)
    WriteBlock(out, analysis, analysis.blocks[b], b == analysis.exact);
  out << "\nGBW rule of thumb: 100 x Q x f0 x gain of the stage, not what it needs (--gbw-need "
         "simulates that).\n";
  out << "target Q: the Q of the Butterworth factor of the same rank; f0 vs Fc, Q vs target: "
         "errors.\n"
         "Q sensitivity to K: d ln Q / d ln K, moving the resistor from op-amp inverting input to "
         "output.\n";
  // Explains a column that exists when the need was simulated; an error limit of zero or less
  // leaves the note out.
  if (analysis.gbw_error_db > 0)
    out << "GBW needed: the gain-bandwidth from which every faster single-pole op-amp keeps the "
           "response\nwithin "
        << ShortText(analysis.gbw_error_db, 6)
        << " dB of the flat-gain op-amps' over the sweep (a stage alone: its own "
        << "op-amp; a block: all of them).\n";
  // Tests the same flag as WriteStagesWithOpAmp, over all blocks, so the note appears exactly when
  // at least one of those tables does.
  bool fitted_with_opamp = false;
  for (const BlockResult& block : analysis.blocks)
    for (const StageResult& stage : block.stages)
      fitted_with_opamp = fitted_with_opamp || stage.flat_opamp_figures;
  if (fitted_with_opamp)
    out << "with op-amp: the op-amps as modelled make these stages more than second order; the "
           "stage table gives them\nwith the file's flat-gain op-amps, and here is the dominant "
           "pair of each one's natural frequencies.\n";
  out << "output peak: each stage's op-amp output over the block's input, the largest over the "
         "sweep.\n";
  out << "noise: every resistor's thermal noise at " << ShortText(analysis.temperature_k, 6)
      << " K and each op-amp's EN= and IN= where given;\n"
         "referred to the input: the output's over the pass-band gain.\n";
  if (analysis.stat)
    WriteStat(out, analysis, *analysis.stat);
  else
    out << "\nNo STAT section: nothing to check.\n";
  if (analysis.mask) WriteMask(out, analysis, *analysis.mask);
  // Has to follow both the STAT and the mask section, because its text speaks of the yields above
  // it.
  WritePrecisionCapacitorNote(out, analysis);
  // Names and titles come from the file as written.
  return PrintableText(out.str());
}

}  // namespace morvane::sim
