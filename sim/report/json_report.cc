/*
 * Builds the JSON report as one string from a finished analysis and the circuit file behind it.
 * JsonReport opens the root object and runs the section writers in turn: design, sweep, mask,
 * blocks, then the STAT check. They all append to the same JsonWriter, so the order of the calls
 * is the order of the keys. Some writers open and close an object of their own, while others add
 * keys to the one the caller has open, so they only work between the caller's BeginObject and
 * EndObject. The figures arrive computed; little is derived here beyond a few differences, a ratio
 * in dB and the choice between a value, a null and no key.
 */
#include "sim/report/json_report.h"

#include <cmath>

#include "sim/read/text_util.h"
#include "sim/report/json_writer.h"

namespace morvane::sim {
namespace {

// A part's designator beside its line: null where it has none.
void WriteDesignator(JsonWriter& json, const std::string& designator) {
  // The key goes out in both cases, so a reader tells an unnamed part by the null and not by a
  // missing key.
  json.Key("designator");
  if (designator.empty())
    json.Null();
  else
    json.String(designator);
}

// Its op-amp's output over the block's input, the peak, and with a signal
// its swing and slew against the rails and the op-amp's slew rate.
void WriteHeadroom(JsonWriter& json, const StageHeadroom& h) {
  // There are three depths of detail: no keys when the headroom is unknown, the gains alone when
  // it is known but not judged, and the volts, slew and verdicts when it is judged. The keys land
  // in the stage's open object.
  if (!h.known) return;
  json.Key("peak_gain_db").Number(h.peak_db).Key("peak_hz").Number(h.peak_hz);
  json.Key("output_gain_db").BeginArray();
  for (double db : h.gain_db) json.Number(db);
  json.EndArray();
  if (!h.judged) return;
  json.Key("peak_v").Number(h.peak_v).Key("slew_needed_v_per_s").Number(h.slew_needed);
  json.Key("slew_hz").Number(h.slew_hz);
  // Zero or less means there is no such limit to report. NAN then takes the figure's place, so the
  // key stays: rails_v of 15 is written as 15, rails_v of 0 as NAN.
  json.Key("rails_v").Number(h.rails_v > 0 ? h.rails_v : NAN);
  json.Key("slew_rate_v_per_s").Number(h.slew_rate > 0 ? h.slew_rate : NAN);
  json.Key("clips").Bool(h.clips).Key("slews").Bool(h.slews);
  json.Key("largest_signal_v").Number(h.largest_signal_v);
}

// A stage the op-amps make more than second order: its figures are with the
// file's flat-gain op-amps, and beside them its dominant pair.
void WriteWithOpAmp(JsonWriter& json, const StageResult& stage) {
  // For other stages neither key appears, so a missing flat_opamp_figures reads as false.
  if (!stage.flat_opamp_figures) return;
  json.Key("flat_opamp_figures").Bool(true).Key("with_opamp");
  // The flag is already written and the with_opamp key is waiting for its value, so a missing pair
  // has to be written as null before returning.
  if (!stage.with_opamp) {
    json.Null();
    return;
  }
  json.BeginObject().Key("f0_hz").Number(stage.with_opamp->f0);
  json.Key("q").Number(stage.with_opamp->q).EndObject();
}

// Writes one stage as an object of its own. Both paths share the title and the fitted flag; a
// reader has to look at fitted before expecting f0_hz, q or gain.
void WriteStage(JsonWriter& json, const StageResult& stage) {
  json.BeginObject().Key("title").String(stage.title).Key("fitted").Bool(stage.fit.fitted);
  // Without a fit there is no type, f0 or Q to give, so the note takes their place. Headroom does
  // not depend on the fit and is still written. This path must close the object itself, since it
  // returns before the common end.
  if (!stage.fit.fitted) {
    json.Key("note").String(stage.note);
    WriteHeadroom(json, stage.headroom);
    json.EndObject();
    return;
  }
  json.Key("type").String(TypeName(stage.fit.type)).Key("stable").Bool(stage.fit.stable);
  json.Key("f0_hz")
      .Number(stage.fit.f0)
      .Key("q")
      .Number(stage.fit.q)
      .Key("gain")
      .Number(stage.fit.gain);
  // The whole chain is a single statement, which is why the if has no braces; a key added as a
  // separate statement would need them, or it would be written for every fitted stage.
  if (stage.compared)
    json.Key("f0_error")
        .Number(stage.f0_error)
        .Key("q_error")
        .Number(stage.q_error)
        .Key("gain_error")
        .Number(stage.gain_error);
  // Left out for an unstable stage, while f0, q and gain above are written either way.
  if (stage.fit.stable) json.Key("gbw_needed_hz").Number(stage.gbw);
  // These errors are against the design's target and are separate from f0_error and q_error above;
  // a stage can have either set, both or neither.
  if (stage.targeted)
    json.Key("butterworth_q")
        .Number(stage.target_q)
        .Key("f0_error_vs_fc")
        .Number(stage.f0_target_error)
        .Key("q_error_vs_butterworth")
        .Number(stage.q_target_error);
  json.Key("q_sensitivity_to_gain").Number(stage.q_sensitivity_to_gain);
  json.Key("flags").BeginArray();
  for (const std::string& flag : stage.flags) json.String(flag);
  json.EndArray();
  // With no sensitivities the key is left out, unlike flags, which is written as an empty array.
  if (!stage.sensitivities.empty()) {
    json.Key("sensitivities").BeginArray();
    for (const PartFigures& p : stage.sensitivities) {
      json.BeginObject().Key("line").Integer(p.line);
      WriteDesignator(json, p.designator);
      json.Key("kind")
          .String(p.resistor ? "RES" : "CAP")
          .Key("f0")
          .Number(p.f0)
          .Key("q")
          .Number(p.q)
          .Key("gain")
          .Number(p.gain)
          .EndObject();
    }
    json.EndArray();
  }
  WriteWithOpAmp(json, stage);
  WriteHeadroom(json, stage.headroom);
  json.EndObject();
}

// Names the part a noise source belongs to. Both op-amp kinds give OPA, so this name alone does
// not tell them apart; NoiseSourceName does, and WriteNoise writes the two side by side.
const char* NoiseKindName(NoiseKind kind) {
  switch (kind) {
    case NoiseKind::kResistor:
      return "RES";
    case NoiseKind::kSourceResistance:
      return "source";
    case NoiseKind::kLoadResistance:
      return "load";
    case NoiseKind::kOpAmpVoltage:
    case NoiseKind::kOpAmpCurrent:
      return "OPA";
  }
  // Reached only by a value outside the cases above. With no default in the switch, a compiler can
  // warn when a new kind is left out.
  return "?";
}

// Tells what sort of noise it is: kOpAmpCurrent gives "in" here and OPA from NoiseKindName.
// Everything that is not an op-amp source counts as thermal, so a new kind that is not thermal
// needs its own case here.
const char* NoiseSourceName(NoiseKind kind) {
  switch (kind) {
    case NoiseKind::kOpAmpVoltage:
      return "en";
    case NoiseKind::kOpAmpCurrent:
      return "in";
    default:
      return "thermal";
  }
}

// The block's output noise over its band, its density over the sweep and
// every source's share of it.
void WriteNoise(JsonWriter& json, const Analysis& analysis, const NoiseFigures& noise) {
  json.Key("noise").BeginObject();
  json.Key("band_hz").BeginArray().Number(noise.band.low_hz).Number(noise.band.high_hz).EndArray();
  json.Key("temperature_k").Number(analysis.temperature_k);
  json.Key("opamp_noise").Bool(noise.opamp_noise);
  json.Key("rms_v").Number(noise.rms_v).Key("input_rms_v").Number(noise.input_rms_v);
  // The ratio is taken against the noise referred to the input, not the output rms. A signal of 1
  // V over 0.001 V of input noise gives 20 * log10(1000) = 60 dB. Without a positive signal the
  // logarithm would have no finite value, so the key is left out.
  if (analysis.signal_v > 0)
    json.Key("snr_db").Number(20 * std::log10(analysis.signal_v / noise.input_rms_v));
  json.Key("density_v_per_rthz").BeginArray();
  for (double d : noise.density_v_per_rthz) json.Number(d);
  json.EndArray();
  json.Key("contributions").BeginArray();
  for (const NoiseContribution& c : noise.contributions) {
    json.BeginObject().Key("part").String(c.label).Key("designator");
    if (c.designator.empty())
      json.Null();
    else
      json.String(c.designator);
    json.Key("line");
    // Line numbers above zero point into the file; a source without one gets null, so the key is
    // there for every contribution.
    if (c.line > 0)
      json.Integer(c.line);
    else
      json.Null();
    json.Key("kind").String(NoiseKindName(c.source.kind));
    json.Key("source").String(NoiseSourceName(c.source.kind));
    json.Key("share").Number(c.share).Key("rms_v").Number(c.rms_v).EndObject();
  }
  json.EndArray().EndObject();
}

// Where a low-pass's stop band stops falling, in dB below the pass band.
void WriteStopBandFloor(JsonWriter& json, const BlockResult& block) {
  // A block without this figure gets no key at all, and found inside the object is a separate
  // answer from the key being there.
  if (!block.stop_band_floor) return;
  const StopBandFloor& f = *block.stop_band_floor;
  json.Key("stop_band_floor").BeginObject().Key("found").Bool(f.found);
  json.Key("floor_hz").Number(f.floor_hz);
  // Turned into a positive depth by subtracting from the pass band: a pass band at 6 dB and a
  // floor at -74 dB give 80. The rise below is treated the same way.
  json.Key("floor_below_passband_db").Number(block.passband_db - f.floor_db);
  json.Key("rise_hz").Number(f.rise_hz);
  json.Key("rise_below_passband_db").Number(block.passband_db - f.rise_db);
  json.Key("scan_end_hz").Number(f.scan_end_hz).EndObject();
}

// Bumped whenever a key changes meaning or goes away; new keys keep it.
constexpr long long kFormatVersion = 1;

// A part as the file gives it, in SI units: ohms, farads, the op-amp's gain.
void WritePart(JsonWriter& json, const Part& part, const std::string& designator) {
  json.BeginObject().Key("kind").String(PartKeyword(part.kind)).Key("line").Integer(part.line);
  WriteDesignator(json, designator);
  json.Key("nodes").BeginArray();
  for (const std::string& node : part.nodes) json.String(node);
  json.EndArray();
  // The same value field means ohms, farads or gain depending on the kind, so the key names the
  // unit. A short has no value and is described by its nodes alone.
  switch (part.kind) {
    case PartKind::kResistor:
      json.Key("ohms").Number(WrittenValue(part.value));
      break;
    case PartKind::kCapacitor:
      json.Key("farads").Number(WrittenValue(part.value));
      break;
    case PartKind::kOpAmp:
      json.Key("gain").Number(WrittenValue(part.value));
      json.Key("input_resistance_ohms").Number(WrittenValue(part.input_resistance));
      json.Key("output_resistance_ohms").Number(WrittenValue(part.output_resistance));
      json.Key("gain_bandwidth_hz").Number(WrittenValue(part.gain_bandwidth));
      json.Key("input_capacitance_farads").Number(WrittenValue(part.input_capacitance));
      break;
    case PartKind::kShort:
      break;
  }
  // Only resistors and capacitors carry a tolerance; for an op-amp or a short the key is left out.
  if (part.kind == PartKind::kResistor || part.kind == PartKind::kCapacitor)
    json.Key("tolerance").Number(part.tolerance);
  json.EndObject();
}

// Adds a mask yield to the object the caller has open, so the same keys serve the tagged parts and
// the 5 percent capacitors. The failures are split by which band failed, with trials that failed
// in both counted on their own.
void WriteMaskYield(JsonWriter& json, const MaskYield& y) {
  json.Key("trials").Integer(y.trials).Key("passed").Integer(y.passed);
  json.Key("unstable").Integer(y.unstable).Key("yield").Number(y.yield);
  json.Key("low").Number(y.low).Key("high").Number(y.high);
  json.Key("failed_pass_band_only").Integer(y.failed_pass_band_only);
  json.Key("failed_stop_band_only").Integer(y.failed_stop_band_only);
  json.Key("failed_both").Integer(y.failed_both);
}

// Declared ahead because WriteBlockMask needs it, while the definition sits further down beside
// the STAT check's writers.
void WritePartsBought(JsonWriter& json, const PartsBought& parts);

// A block against the mask: its verdict, its worst margins (null for an
// unstable block) and, for a tagged block, its trials against the mask.
void WriteBlockMask(JsonWriter& json, const BlockMaskResult& mask) {
  json.Key("mask").BeginObject().Key("pass").Bool(mask.pass);
  json.Key("pass_band_margin_db").Number(mask.pass_band.db);
  json.Key("pass_band_worst_hz").Number(mask.pass_band.worst_hz);
  json.Key("stop_band_margin_db").Number(mask.stop_band.db);
  json.Key("stop_band_worst_hz").Number(mask.stop_band.worst_hz);
  // The 5 percent run is nested in here, so it is written only when the block has a yield of its
  // own.
  if (mask.yield) {
    json.Key("monte_carlo").BeginObject();
    WriteMaskYield(json, *mask.yield);
    WritePartsBought(json, mask.parts);
    if (mask.five_percent_capacitors) {
      json.Key("with_5_percent_capacitors").BeginObject();
      WriteMaskYield(json, *mask.five_percent_capacitors);
      json.EndObject();
    }
    json.EndObject();
  }
  json.EndObject();
}

// The response to a 1 V step at the input, with its sampled curve; null
// where there is none.
void WriteStep(JsonWriter& json, const StepResponse& step) {
  // The key comes before the test, so a block without a step response still has "step", with null
  // as its value.
  json.Key("step");
  if (!step.computed) {
    json.Null();
    return;
  }
  json.BeginObject()
      .Key("overshoot_percent")
      .Number(step.overshoot_percent)
      .Key("rise_s")
      .Number(step.rise_s)
      .Key("settling_1pct_s")
      .Number(step.settling_1pct_s)
      .Key("settled")
      .Bool(step.settled)
      .Key("height_v")
      .Number(step.height)
      .Key("start_v")
      .Number(step.start)
      .Key("final_v")
      .Number(step.final_value)
      .Key("closed_form")
      .Bool(step.closed_form)
      .Key("window_s")
      .Number(step.window_s);
  // Two parallel arrays: an entry of time_s belongs with the entry of output_v at the same index.
  json.Key("time_s").BeginArray();
  for (double t : step.time_s) json.Number(t);
  json.EndArray().Key("output_v").BeginArray();
  for (double v : step.output) json.Number(v);
  json.EndArray().EndObject();
}

// Writes one block from two sources: the results come from block, the parts as read from parts.
// Both must describe the same block, which the caller ensures by using one index for the two
// lists.
void WriteBlock(JsonWriter& json, const Analysis& analysis, const BlockResult& block,
                const Block& parts) {
  json.BeginObject().Key("name").String(block.name).Key("unstable").Bool(block.unstable);
  json.Key("solved_stage_by_stage").Bool(block.solved_stage_by_stage);
  // Gains, cutoff and stop band figures mean nothing without a steady response, so an unstable
  // block has none of these keys. The step, noise, mask, stages and parts below are handled
  // outside this test.
  if (!block.unstable) {
    json.Key("passband_db").Number(block.passband_db);
    json.Key("extra_points").BeginArray();
    // The loop runs over extra_db but reads extra_frequencies at the same index, so the analysis
    // must hold at least as many frequencies as the block has gains.
    for (std::size_t i = 0; i < block.extra_db.size(); ++i)
      json.BeginObject()
          .Key("frequency_hz")
          .Number(analysis.extra_frequencies[i])
          .Key("gain_db")
          .Number(block.extra_db[i])
          .EndObject();
    json.EndArray();
    json.Key("cutoff_hz").Number(block.cutoff_hz);
    json.Key("stop_band_near_db")
        .Number(block.stop_near_db)
        .Key("stop_band_far_db")
        .Number(block.stop_far_db);
    json.Key("max_diff_exact_db").Number(block.diff_exact_db);
    json.Key("max_diff_ideal_db").Number(block.diff_ideal_db);
    json.Key("gain_db").BeginArray();
    for (double v : block.gain_db) json.Number(v);
    json.EndArray();
    WriteStopBandFloor(json, block);
  }
  WriteStep(json, block.step);

  if (block.noise) WriteNoise(json, analysis, *block.noise);
  // Written only for a high-pass analysis whose op-amps have poles.
  if (block.opamp_poles && analysis.kind == 'H')
    json.Key("upper_edge_hz").Number(block.upper_edge_hz);
  // One figure for the block as a whole, then one per stage in the array.
  if (block.gbw_need) {
    json.Key("gbw_need_hz").Number(block.gbw_need->block_hz).Key("stage_gbw_need_hz").BeginArray();
    for (double hz : block.gbw_need->stage_hz) json.Number(hz);
    json.EndArray();
  }
  if (block.mask) WriteBlockMask(json, *block.mask);
  json.Key("stages").BeginArray();
  for (const StageResult& stage : block.stages) WriteStage(json, stage);
  json.EndArray();
  json.Key("parts").BeginArray();
  // The designators may be fewer than the parts. With five parts and three designators, the parts
  // at index 3 and 4 get an empty string, which WriteDesignator turns into null.
  for (std::size_t p = 0; p < parts.parts.size(); ++p)
    WritePart(json, parts.parts[p], p < block.designators.size() ? block.designators[p] : "");
  json.EndArray().EndObject();
}

// The design the writer's header states, and the frequency the gains are
// referred to.
void WriteDesign(JsonWriter& json, const Analysis& analysis) {
  json.Key("design").BeginObject();
  // An incomplete header leaves the object with reference_hz alone. Any kind other than 'H' is
  // written as low-pass.
  if (analysis.header.complete())
    json.Key("kind")
        .String(analysis.header.kind == 'H' ? "high-pass" : "low-pass")
        .Key("stages")
        .Integer(analysis.header.stages)
        .Key("fc_hz")
        .Number(analysis.header.fc)
        .Key("gain")
        .Number(analysis.header.gain);
  json.Key("reference_hz").Number(analysis.reference_hz).EndObject();
}

// The sweep's frequencies, and the ideal response over them when there is one.
void WriteSweep(JsonWriter& json, const Analysis& analysis) {
  json.Key("frequencies_hz").BeginArray();
  for (double f : analysis.frequencies) json.Number(f);
  json.EndArray();
  // Without an ideal response the key is left out, not written as an empty array.
  if (analysis.has_ideal) {
    json.Key("ideal_db").BeginArray();
    for (double v : analysis.ideal_db) json.Number(v);
    json.EndArray();
  }
}

void WriteWindows(JsonWriter& json, const StatResult& stat) {
  json.Key("windows").BeginArray();
  // An unstable block has no steady gain: null, and the window fails.
  for (const WindowResult& w : stat.nominal) {
    json.BeginObject().Key("frequency_hz").Number(w.window.frequency);
    json.Key("low_db").Number(w.window.low_db).Key("high_db").Number(w.window.high_db);
    // The unstable flag belongs to the whole STAT result, so it blanks the gain and fails the
    // window for every entry, whatever w.pass holds.
    json.Key("gain_db").Number(stat.unstable ? NAN : w.gain_db);
    json.Key("pass").Bool(w.pass && !stat.unstable).EndObject();
  }
  json.EndArray();
}

// The counts of a yield and its 95 % interval, into the open object.
void WriteYieldCounts(JsonWriter& json, const YieldResult& y) {
  json.Key("trials").Integer(y.trials).Key("passed").Integer(y.passed);
  json.Key("unstable").Integer(y.unstable).Key("yield").Number(y.yield);
  json.Key("low").Number(y.low).Key("high").Number(y.high);
}

// What the trials assume of the parts, into the open object.
void WritePartsBought(JsonWriter& json, const PartsBought& parts) {
  // Used for the STAT trials and for a block's mask trials, so both describe their parts with the
  // same keys. Any distribution other than normal is written as uniform.
  json.Key("distribution")
      .String(parts.distribution == Distribution::kNormal ? "normal" : "uniform");
  json.Key("resistor_tolerances").BeginArray();
  for (double t : parts.resistors.tolerances) json.Number(t);
  json.EndArray().Key("resistors_as_tagged").Bool(parts.resistors.as_tagged);
  json.Key("capacitor_tolerances").BeginArray();
  for (double t : parts.capacitors.tolerances) json.Number(t);
  json.EndArray().Key("capacitors_as_tagged").Bool(parts.capacitors.as_tagged);
}

// Puts the yield, the settings of the run and the assumed parts in one object. The 5 percent
// capacitors get only their counts, nested inside, because the seed and the choice of varied parts
// are written just once.
void WriteMonteCarlo(JsonWriter& json, const StatResult& stat, const MonteCarloOptions& options) {
  json.Key("monte_carlo").BeginObject();
  WriteYieldCounts(json, stat.yield);
  json.Key("seed")
      .Integer(static_cast<long long>(options.seed))
      .Key("vary")
      .String(options.resistors_only ? "resistors" : "all");
  WritePartsBought(json, stat.parts);
  if (stat.five_percent_capacitors) {
    json.Key("with_5_percent_capacitors").BeginObject();
    WriteYieldCounts(json, *stat.five_percent_capacitors);
    json.EndObject();
  }
  json.EndObject();
}

// Writes the first-order spread of the gain, then each part's effect per percent beside its
// tolerance and its share of the variance.
void WriteSensitivity(JsonWriter& json, const GainSensitivity& sensitivity) {
  json.Key("sensitivity")
      .BeginObject()
      .Key("first_order_sd_db")
      .Number(sensitivity.first_order_sd_db);
  json.Key("parts").BeginArray();
  for (const PartSensitivity& p : sensitivity.parts) {
    json.BeginObject().Key("line").Integer(p.line);
    WriteDesignator(json, p.designator);
    json.Key("kind")
        .String(p.resistor ? "RES" : "CAP")
        .Key("db_per_percent")
        .Number(p.db_per_percent)
        .Key("variance_share")
        .Number(p.share)
        .Key("tolerance")
        .Number(p.tolerance)
        .EndObject();
  }
  json.EndArray().EndObject();
}

// Writes three percentiles as an object under the given key; p50 is the median. The key carries
// the unit, as in cutoff_hz or peaking_db.
void WritePercentiles(JsonWriter& json, const char* key, const Percentiles& p) {
  json.Key(key)
      .BeginObject()
      .Key("p1")
      .Number(p.p1)
      .Key("p50")
      .Number(p.p50)
      .Key("p99")
      .Number(p.p99)
      .EndObject();
}

// The spread has its own trials and seed, written here apart from those in monte_carlo. Trials
// where no cutoff was found are counted separately beside the cutoff's percentiles.
void WriteSpread(JsonWriter& json, const SpreadFigures& f) {
  json.Key("spread")
      .BeginObject()
      .Key("trials")
      .Integer(f.trials)
      .Key("seed")
      .Integer(static_cast<long long>(f.seed))
      .Key("unstable")
      .Integer(f.unstable);
  WritePercentiles(json, "stat_gain_db", f.stat_gain);
  WritePercentiles(json, "cutoff_hz", f.cutoff);
  json.Key("cutoff_not_found").Integer(f.cutoff_not_found);
  WritePercentiles(json, "peaking_db", f.peaking);
  json.EndObject();
}

// The STAT check: its windows, the other blocks' pass, the yield, the
// sensitivity and the spread; null for a file without one.
void WriteStat(JsonWriter& json, const Analysis& analysis) {
  // The key is written with null, so a reader can tell a file without a STAT check from one whose
  // check failed, which has an object with pass set to false.
  if (!analysis.stat) {
    json.Key("stat").Null();
    return;
  }
  const StatResult& stat = *analysis.stat;
  json.Key("stat")
      .BeginObject()
      .Key("block")
      .String(stat.block)
      .Key("pass")
      .Bool(stat.pass)
      .Key("unstable")
      .Bool(stat.unstable);
  WriteWindows(json, stat);
  json.Key("other_blocks").BeginObject();
  // The block names are the keys here, so they vary from file to file and a reader has to iterate
  // over them.
  for (const auto& [name, pass] : stat.other_blocks) json.Key(name).Bool(pass);
  json.EndObject();
  WriteMonteCarlo(json, stat, analysis.monte_carlo);
  // The gain over the yield's own trials, as the report's line under the yield.
  json.Key("trial_gain").BeginObject().Key("stable_trials").Integer(stat.stable_trials);
  WritePercentiles(json, "gain_db", stat.trial_gain_db);
  json.EndObject();
  WriteSensitivity(json, stat.sensitivity);
  // The spread is optional even when there is a STAT check; without it the key is missing.
  if (analysis.spread_figures) WriteSpread(json, *analysis.spread_figures);
  json.EndObject();
}

// Writes a band's limits and the frequencies it was judged at, under the key given by the caller,
// so the pass band and the stop band share one layout.
void WriteMaskBand(JsonWriter& json, const char* key, const MaskBand& band) {
  json.Key(key).BeginObject().Key("low_hz").Number(band.low_hz).Key("high_hz").Number(band.high_hz);
  json.Key("past_sweep").Bool(band.past_sweep).Key("frequencies_hz").BeginArray();
  for (double hz : band.hz) json.Number(hz);
  json.EndArray().EndObject();
}

// The mask as read, the gain it is held to and where each band was judged.
void WriteMask(JsonWriter& json, const JudgedMask& mask) {
  const MaskRequirement& requirement = mask.requirement;
  const char* kind = requirement.low_pass() ? "low-pass" : "high-pass";
  json.Key("mask").BeginObject().Key("kind").String(kind);
  json.Key("fp_hz").Number(requirement.fp).Key("ap_db").Number(requirement.ap);
  json.Key("fs_hz").Number(requirement.fs).Key("as_db").Number(requirement.as);
  // gain_given goes beside the gain so a reader can tell whether it was stated or not.
  json.Key("gain_db").Number(mask.gain_db).Key("gain_given").Bool(mask.gain_given);
  WriteMaskBand(json, "pass_band", mask.pass);
  WriteMaskBand(json, "stop_band", mask.stop);
  json.EndObject();
}

}  // namespace

// Expects analysis and file to come from the same run, with their blocks in the same order. The
// mask and gbw_error_db are left out when there is nothing to say, while stat is always present,
// as an object or null.
std::string JsonReport(const Analysis& analysis, const CircuitFile& file,
                       const std::string& program_version) {
  JsonWriter json;
  json.BeginObject().Key("format_version").Integer(kFormatVersion);
  json.Key("program").BeginObject().Key("name").String("morvane-sim");
  json.Key("version").String(program_version).EndObject();
  json.Key("file").String(analysis.file);
  WriteDesign(json, analysis);
  WriteSweep(json, analysis);
  if (analysis.mask) WriteMask(json, *analysis.mask);
  // Indexes the blocks directly, so there must be at least one and exact must be a valid index.
  json.Key("exact_block").String(analysis.blocks[analysis.exact].name);
  if (analysis.gbw_error_db > 0) json.Key("gbw_error_db").Number(analysis.gbw_error_db);
  json.Key("blocks").BeginArray();
  // Pairs results and file by index; file.blocks must be at least as long as analysis.blocks.
  for (std::size_t b = 0; b < analysis.blocks.size(); ++b)
    WriteBlock(json, analysis, analysis.blocks[b], file.blocks[b]);
  json.EndArray();
  WriteStat(json, analysis);
  json.EndObject();
  return json.str() + "\n";
}

}  // namespace morvane::sim
