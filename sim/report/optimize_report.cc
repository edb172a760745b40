/*
 * Turns a finished optimisation result into what the user gets: a text report, a JSON object, a
 * CSV parts list and short notes on blocks kept without a choice. Each entry point only reads the
 * result and returns a string; writing it to disk is left to the caller. The text report runs from
 * the rules through one section per block to the parts list, the notes and the closing line. The
 * JSON follows the same blocks through a JsonWriter handed from helper to helper, so the order of
 * calls is the order of keys. Text and JSON share the value texts and the notes.
 */
#include "sim/report/optimize_report.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "sim/read/engineering_text.h"
#include "sim/read/text_util.h"
#include "sim/report/json_writer.h"
#include "sim/report/yield_words.h"
#include "sim/report/safe_text.h"
#include "sim/solve/designators.h"

namespace morvane::sim {
namespace {

// Raised when a key changes meaning or goes away: 2 names parts by stage
// and role (R1.3), gives values exactly and the parts list by distinct part.
constexpr long long kFormatVersion = 2;

// The format must take exactly one double. Output longer than 63 characters is cut by snprintf
// rather than overrunning the buffer, so this suits short figures with a few words of unit.
std::string Format(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Display width in characters (UTF-8: count the bytes that start one).
std::size_t Width(const std::string& text) {
  // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80 for them and
  // they add nothing. "806 kΩ" therefore counts as 6 although the Ω takes more than one byte.
  std::size_t width = 0;
  for (unsigned char c : text) width += (c & 0xC0) != 0x80;
  return width;
}

// Pads on the right by display width, since padding by bytes would shift the columns after an Ω.
// Text already as wide as the column or wider comes back whole, with no blank added, so a column
// width must exceed its longest usual entry.
std::string Pad(std::string text, std::size_t width) {
  const std::size_t now = Width(text);
  if (now < width) text.append(width - now, ' ');
  return text;
}

// Takes a fraction, not a percentage, and keeps the sign: 0.0123 gives "+1.230 %".
std::string Percent(double relative) { return Format("%+.3f %%", relative * 100); }

// A value for people: "806 kΩ", "4.7 nF".
std::string ValueText(double value, bool capacitor) {
  return EngineeringText(value, capacitor ? "F" : "Ω");
}

// Names go through this before they are padded, so that Pad measures the text as it will be
// printed and not as it stood in the file.
std::string Name(const std::string& text) { return PrintableText(text); }

// The yield and its interval are fractions and are scaled to percent here: a yield of 0.985 from
// 985 of 1000 trials starts "98.50 % (985 of 1000".
std::string YieldFigures(const YieldResult& y) {
  return Format("%.2f %%", y.yield * 100) + " (" + std::to_string(y.passed) + " of " +
         std::to_string(y.trials) + "; 95 % interval " + Format("%.2f", y.low * 100) + " to " +
         Format("%.2f %%", y.high * 100) + ")";
}

// Three ranges keep the figure readable: 0.0312 gives "0.031", 0.00042 gives "4.2e-04", and
// anything under 1e-300 gets words. The last case also takes a p that has underflowed to 0, which
// would otherwise print as an exact zero.
std::string PValueText(double p) {
  if (p >= 0.001) return Format("%.3f", p);
  if (p >= 1e-300) return Format("%.1e", p);
  return "below 1e-300";
}

// "p = 0.031 < 0.05: significant at 95 %".
std::string TestText(const PairedTest& test) {
  // In the paired test "first" is the file's parts and "second" the choice; swapping them would
  // turn the sentence round. The comparison is strict, so a p equal to the level is not
  // significant, and WriteBlockJson uses the same comparison for its "significant" key.
  return std::to_string(test.only_second) + " trials pass only with the choice, " +
         std::to_string(test.only_first) +
         " only with the file's parts: p = " + PValueText(test.p_value) +
         (test.p_value < kPairedTestLevel ? ", significant at 95 %" : ", not significant at 95 %");
}

// "fp=500 Hz ap=1 dB fs=4 kHz as=30 dB" (the gain is said beside it).
std::string MaskText(const MaskRequirement& requirement) {
  return "fp=" + EngineeringText(requirement.fp, "Hz") + " ap=" + ShortText(requirement.ap) +
         " dB fs=" + EngineeringText(requirement.fs, "Hz") + " as=" + ShortText(requirement.as) +
         " dB";
}

std::string MarginFigures(const BandMargin& margin) {
  return Format("%+.3f dB", margin.db) + " at " + EngineeringText(margin.worst_hz, "Hz");
}

// "PASS (pass band +0.214 dB at 500 Hz, stop band +3.105 dB at 4 kHz)"
std::string MaskVerdictText(const BlockMaskResult& mask) {
  // A pass band margin that is not finite is read as an unstable circuit. This comes before the
  // pass flag is looked at, so no "inf" or "nan" from that margin reaches the report.
  if (!std::isfinite(mask.pass_band.db)) return "FAIL (unstable)";
  return std::string(mask.pass ? "PASS" : "FAIL") + " (pass band " + MarginFigures(mask.pass_band) +
         ", stop band " + MarginFigures(mask.stop_band) + ")";
}

std::string NoiseText(double volts) {
  return std::isfinite(volts) ? EngineeringText(volts, "V") : std::string("not found");
}

std::string RiseText(double after, double before) {
  // The ratio is one of voltages, hence 20 and not 10: from 10 µV to 11 µV is 20 log10(1.1),
  // printed as "+0.83 dB". The earlier value must be finite and above zero; WriteNoise leaves
  // before calling this when it is not finite.
  return Format("%+.2f dB", 20 * std::log10(after / before));
}

// These words are values in the JSON that scripts compare against, so changing one changes the
// format and calls for a higher kFormatVersion. The wording for people is in Heading and can
// change freely.
const char* OutcomeKey(BlockOutcome outcome) {
  switch (outcome) {
    case BlockOutcome::kRechosen:
      return "rechosen";
    case BlockOutcome::kRepaired:
      return "repaired";
    case BlockOutcome::kNoGain:
      return "kept_no_significant_gain";
    case BlockOutcome::kUnfaithfulKept:
      return "kept_choice_did_worse";
    case BlockOutcome::kNoChoice:
      return "kept_no_faithful_choice";
    case BlockOutcome::kNotChosen:
      return "kept_not_chosen";
  }
  // Reached only by a value outside the cases above. The switch has no default, which lets a
  // compiler warn when a new outcome has no key.
  return "";
}

// The first stage of the file's parts that misses the bound, and how.
std::string UnfaithfulText(const BlockChange& block) {
  // Only the first stage that is not faithful is described, even where several are, which keeps
  // the heading to one line.
  for (const StageChange& stage : block.stages) {
    const StageFidelity& f = stage.old_fidelity;
    if (f.faithful()) continue;
    std::string text = "the file's " + Name(stage.roles.title);
    // The relative errors are looked at first. A stage that keeps them and is still not faithful
    // can only be described by its sweep, which is the second sentence. The bound is a fraction:
    // 0.01 prints as 1 %.
    if (!f.within_errors)
      return text + " misses f0, Q or gain by more than " +
             ShortText(block.bound.relative * 100, 3) + " % (f0 " + Percent(f.f0_error) + ", Q " +
             Percent(f.q_error) + ", gain " + Percent(f.gain_error) + ")";
    return text + " strays " + Format("%.4f dB", f.sweep_db) +
           " from the exact stage over the sweep, beyond " +
           Format("%.4f dB", block.bound.sweep_db);
  }
  // Nothing to say when the file's parts are faithful in each stage. Heading puts this text in the
  // middle of a sentence, so it should call here only for outcomes that rest on an unfaithful
  // stage, as its two callers do.
  return "";
}

std::string Heading(const BlockChange& block) {
  switch (block.outcome) {
    case BlockOutcome::kRechosen:
      return "re-chosen: the choice passes more of the check's trials, beyond chance";
    case BlockOutcome::kRepaired:
      return "repaired: " + UnfaithfulText(block) +
             "; the choice is faithful and passes no fewer trials beyond chance";
    case BlockOutcome::kNoGain:
      return "kept: no significant gain";
    case BlockOutcome::kUnfaithfulKept:
      return "kept: " + UnfaithfulText(block) +
             ", but the faithful choice passes fewer trials, beyond chance";
    case BlockOutcome::kNoChoice:
      // The same flag decides in WriteBlock between WriteNoiseRelaxation and WriteRelaxations, and
      // in KeptBlockNotes between the two notes, so heading, details and note give the same cause.
      return block.search.noise_limited ? "kept: no faithful choice within the noise margin"
                                        : "kept: no faithful choice under the rules";
    case BlockOutcome::kNotChosen:
      return "kept: its parts cannot be chosen";
  }
  return "";
}

// "R1.3 (line 61)", or "RES at line 61" for a part without a designator.
std::string LabelOf(const ChangedPart& part) {
  // PartLabel wants a Part, so a temporary one is filled with just the kind and the line; its
  // other fields keep their defaults and the value is not among those set.
  Part named;
  named.kind = part.capacitor ? PartKind::kCapacitor : PartKind::kResistor;
  named.line = part.line;
  return PartLabel(named, part.designator);
}

// The block number counts within the Analysis, not within OptimizeResult::blocks. Callers pass
// BlockChange::index, which is used for the analysis before and the one after alike.
const StageResult& StudiedStage(const Analysis& analysis, std::size_t block, std::size_t stage) {
  return analysis.blocks[block].stages[stage];
}

// One row of a stage's table: a label, the file's column and, where there
// is one, the other; no blank at the end of the line.
void Row(std::ostringstream& out, const std::string& label, const std::string& file,
         const std::string& other = "", const std::string& note = "") {
  // The file's column is padded only when something follows it, which is what keeps the line free
  // of trailing blanks. With both columns filled, the second starts after 4 + 20 + 14 = 38
  // characters.
  std::string line =
      "    " + Pad(label, 20) + (other.empty() && note.empty() ? file : Pad(file, 14));
  line += other;
  // A note without a second value takes that value's place at column 38; after a value it is set
  // off by two blanks.
  if (!note.empty()) line += (other.empty() ? "" : "  ") + note;
  out << line << "\n";
}

// The table has one of three shapes: file and chosen parts for a changed block, file and tested
// parts where a choice was tried but not taken, or the file's parts alone. The two flags exclude
// each other, and the rows below use them to decide whether a second column exists.
void WriteStage(std::ostringstream& out, const BlockChange& block, std::size_t s) {
  const StageChange& stage = block.stages[s];
  const bool chosen = block.changed();
  const bool tested = !chosen && block.tested.has_value();
  out << "  " << Pad(Name(stage.roles.title), 22)
      << (chosen   ? Pad("file", 14) + "chosen"
          : tested ? Pad("file", 14) + "tested, not taken"
                   : "file")
      << "\n";
  for (const ChangedPart& part : stage.parts) {
    // Worked out even when there is no second column; in that case the value is not printed, as
    // the call below passes an empty text instead.
    const double other = chosen ? part.new_value : part.tested_value;
    // "(same)" rests on an exact comparison of the two doubles, so it appears only for an
    // unchanged value and not for one that merely rounds to the same text.
    Row(out, Name(LabelOf(part)), ValueText(part.old_value, part.capacitor),
        chosen || tested ? ValueText(other, part.capacitor) : "",
        (chosen || tested) && other == part.old_value ? "(same)" : "");
  }
  const StageResult& before = StudiedStage(block.before, block.index, s);
  const StageResult& after = StudiedStage(block.after, block.index, s);
  // The member pointer lets one lambda print all three errors. A stage that was not compared shows
  // "-" in place of its error fields. The second column is filled only for a chosen set, so a
  // tested but refused choice shows its part values without errors here.
  auto errors = [&](const char* label, double StageResult::*field) {
    Row(out, label, before.compared ? Percent(before.*field) : "-",
        chosen ? (after.compared ? Percent(after.*field) : "-") : "");
  };
  errors("f0 error", &StageResult::f0_error);
  errors("Q error", &StageResult::q_error);
  errors("gain error", &StageResult::gain_error);
  // These figures come from the stage's fidelity and not from the two analyses that supply the
  // error rows above, so the two need not agree: here the op-amp is ideal, as the note tells the
  // reader.
  Row(out, "over the sweep", Format("%.4f dB", stage.old_fidelity.sweep_db),
      chosen ? Format("%.4f dB", stage.chosen.fidelity.sweep_db) : "",
      "(largest |gain - exact stage|, ideal op-amp)");
  // A unity stage has no ratio to show, and the JSON writes null for it. The note names what the
  // ratio is measured against: with R1 + R2 of 20 kΩ as the reference, 0.950 means R3 || R4 is 19
  // kΩ.
  if (!stage.roles.unity())
    Row(out, "R3 || R4", Format("%.3f", stage.old_balance_ratio),
        chosen ? Format("%.3f", stage.balance_ratio) : "",
        stage.balanced ? (stage.roles.high_pass ? "x R1, the + input's resistance"
                                                : "x R1 + R2, the + input's resistance")
                       : "x the file's R3 || R4 (the exact stage does not balance its inputs)");
}

// For a block that found no choice for a reason other than noise. missing_stage must be a valid
// index into the block's stages, since the title and the part list are taken from that stage.
void WriteRelaxations(std::ostringstream& out, const BlockChange& block) {
  const std::size_t s = block.search.missing_stage;
  const StageChange& stage = block.stages[s];
  out << "  " << Name(stage.roles.title) << ": no choice of standard values within the rules keeps"
      << " f0, Q and gain within " << ShortText(block.bound.relative * 100, 3)
      << " % of the exact stage";
  if (!block.reason.empty()) out << ": " << Name(block.reason);
  out << "\n";
  // An empty list is a result worth telling: no single rule, relaxed by itself, gives the stage a
  // choice.
  if (block.relaxations.empty()) {
    out << "  relaxing one rule alone gives it none either\n";
    return;
  }
  for (const Relaxation& relaxation : block.relaxations) {
    out << "  with " << relaxation.option << " (" << relaxation.what << "):";
    const StageChoice& c = relaxation.choice;
    for (const ChangedPart& part : stage.parts) {
      // A StageChoice holds its values by role, without designators. Walking the file's own parts
      // and looking up each role gives the values under the names the reader knows, in the order
      // of the stage's table.
      const double value = RoleValue(c.values, part.role);
      out << " " << part.designator << " " << ValueText(value, part.capacitor);
    }
    out << "; f0 " << Percent(c.fidelity.f0_error) << ", Q " << Percent(c.fidelity.q_error)
        << ", gain " << Percent(c.fidelity.gain_error) << ", "
        << Format("%.4f dB", c.fidelity.sweep_db) << " over the sweep\n";
  }
}

// The choice a wider noise margin would give, stage by stage.
std::string StagesText(const BlockChange& block, const std::vector<StageChoice>& stages) {
  std::string text;
  // Choices and stages are matched by position. The second condition keeps the index inside
  // block.stages should the list of choices be the longer one.
  for (std::size_t s = 0; s < stages.size() && s < block.stages.size(); ++s) {
    // Stages are parted by "; " and the parts within one by a blank, as in "R1.1 10 kΩ C1.1 4.7
    // nF; R1.2 12 kΩ".
    text += s == 0 ? "" : "; ";
    bool first = true;
    for (const ChangedPart& part : block.stages[s].parts) {
      text += (first ? "" : " ") + part.designator + " " +
              ValueText(RoleValue(stages[s].values, part.role), part.capacitor);
      first = false;
    }
  }
  return text;
}

void WriteNoiseRelaxation(std::ostringstream& out, const OptimizeResult& result,
                          const BlockChange& block) {
  // Here each stage may have faithful choices of its own; it is their combinations that are too
  // loud. The way out is therefore a wider margin for the whole block and not a relaxed rule for
  // one stage.
  const BlockChoice& c = block.search;
  out << "  no combination of the faithful choices counted keeps the RMS output noise within "
      << ShortText(result.noise_margin_db, 3) << " dB of the file's parts' ("
      << NoiseText(block.noise_before_v) << ")\n";
  // Without stages there is no margin to suggest, and the relaxed figures below must not be
  // printed.
  if (c.relaxed_stages.empty()) {
    out << "  none of them has a noise figure to relax the margin to\n";
    return;
  }
  // Two different figures appear here: the margin to give on the command line, and the rise this
  // particular choice has over the file's parts. The pass count belongs to the search's own
  // trials, not to those of the check.
  out << "  with --noise-margin " << ShortText(c.relaxed_margin_db, 3) << " (noise up to "
      << ShortText(c.relaxed_margin_db, 3) << " dB above the file's parts'): "
      << StagesText(block, c.relaxed_stages) << "; " << Format("%+.2f dB", c.relaxed_rise_db)
      << ", " << c.relaxed_passed << " of the search's " << result.search_trials << " trials\n";
}

void WriteNoise(std::ostringstream& out, const OptimizeResult& result, const BlockChange& block) {
  // With no finite figure for the file's parts there is nothing to compare with, so the whole line
  // is left out. This also keeps a non-finite reference away from the two RiseText calls below.
  if (!std::isfinite(block.noise_before_v)) return;
  out << "  RMS output noise, " << EngineeringText(result.noise_band.low_hz, "Hz") << " to "
      << EngineeringText(result.noise_band.high_hz, "Hz")
      << (block.opamp_noise ? "" : ", resistors alone (no op-amp noise given)") << ": "
      << NoiseText(block.noise_before_v);
  if (block.changed()) {
    out << " -> " << NoiseText(block.noise_after_v) << " ("
        << RiseText(block.noise_after_v, block.noise_before_v) << ", at most "
        << Format("%+.2f dB", result.noise_margin_db) << ")";
  } else if (block.tested && std::isfinite(block.tested_noise_v)) {
    // Shown for a choice that was tested and refused, provided its noise is finite, so that the
    // reader can weigh it against the file's figure even though the parts stay.
    out << "; the choice tested " << NoiseText(block.tested_noise_v) << " ("
        << RiseText(block.tested_noise_v, block.noise_before_v) << ")";
  }
  out << "\n";
}

// Writes a block's section from the general to the particular: heading, bounds, search, stage
// tables, nominal checks, noise, yields and test. Values after " -> " belong to the changed
// circuit and appear only when the block was changed.
void WriteBlock(std::ostringstream& out, const OptimizeResult& result, const BlockChange& block) {
  out << "\nBlock " << Name(block.name);
  if (block.tolerance > 0)
    out << " (" << SeriesText(block.series) << ", " << ShortText(block.tolerance * 100, 4) << " %)";
  out << ": " << Heading(block) << "\n";
  // A block whose parts cannot be chosen ends here with its reason. The code further down reads
  // search, stage and STAT results, which such a block need not have.
  if (block.outcome == BlockOutcome::kNotChosen) {
    out << "  " << Name(block.reason) << "\n";
    return;
  }
  out << "  each stage's f0, Q and gain within " << ShortText(block.bound.relative * 100, 3)
      << " % of the exact block's, its gain within " << Format("%.4f dB", block.bound.sweep_db)
      << " of the exact stage's over the sweep\n";
  if (block.outcome == BlockOutcome::kNoChoice && block.search.noise_limited) {
    WriteNoiseRelaxation(out, result, block);
  } else if (block.outcome == BlockOutcome::kNoChoice) {
    WriteRelaxations(out, block);
  } else {
    // The counts narrow from left to right: candidates per stage, combinations estimated from
    // them, those counted over the search's trials, and those even with the best. best_passed is a
    // number of trials, not of combinations.
    out << "  faithful choices weighed per stage:";
    for (int count : block.search.candidates) out << " " << count;
    out << "; " << block.search.combinations << " combinations estimated, " << block.search.counted
        << " counted over the search's trials, " << block.search.even
        << " of them even with the best (" << block.search.best_passed << " of the search's "
        << "trials); the nearest the exact block of those taken\n";
    if (block.search.noise_passed_over > 0)
      out << "  passed over as louder than the noise margin allows: "
          << block.search.noise_passed_over << " of the combinations counted\n";
  }
  for (std::size_t s = 0; s < block.stages.size(); ++s) WriteStage(out, block, s);
  const BlockResult& before = block.before.blocks[block.index];
  const BlockResult& after = block.after.blocks[block.index];
  out << "  largest |gain - exact| over the sweep: " << Format("%.4f dB", before.diff_exact_db);
  if (block.changed()) out << " -> " << Format("%.4f dB", after.diff_exact_db);
  out << "\n";
  // Both analyses must hold a STAT result at this point, as the optionals are read without a test.
  // WriteBlockJson, which also handles blocks that were not chosen, asks for the result first.
  const StatResult& old_stat = *block.before.stat;
  const StatResult& new_stat = *block.after.stat;
  // Windows are paired by position and the loop runs over the old list, so the analysis after must
  // hold at least as many windows in the same order. Frequency and limits are printed from the old
  // one only.
  for (std::size_t w = 0; w < old_stat.nominal.size(); ++w) {
    const WindowResult& a = old_stat.nominal[w];
    const WindowResult& b = new_stat.nominal[w];
    out << "  STAT window at " << ShortText(a.window.frequency, 7) << " Hz, "
        << ShortText(a.window.low_db, 6) << " dB to " << ShortText(a.window.high_db, 6)
        << " dB: nominal " << Format("%.4f dB", a.gain_db) << (a.pass ? " PASS" : " FAIL");
    if (block.changed())
      out << " -> " << Format("%.4f dB", b.gain_db) << (b.pass ? " PASS" : " FAIL");
    out << "\n";
  }
  // These point into the block's own analyses, so nothing is copied and they hold as long as the
  // block does. Null means the analysis has no mask result for this block.
  const BlockMaskResult* old_mask =
      block.before.blocks[block.index].mask ? &*block.before.blocks[block.index].mask : nullptr;
  const BlockMaskResult* new_mask =
      block.after.blocks[block.index].mask ? &*block.after.blocks[block.index].mask : nullptr;
  if (result.mask && old_mask) {
    out << "  mask: nominal " << MaskVerdictText(*old_mask);
    if (block.changed() && new_mask) out << " -> " << MaskVerdictText(*new_mask);
    out << "\n";
  }
  WriteNoise(out, result, block);
  // The objective decides what a passing trial means: the whole mask where one was given,
  // otherwise the STAT window. The same wording therefore covers the yields before, after and
  // tested that follow.
  out << "  " << (result.mask ? "yield against the whole mask" : "yield in the STAT window")
      << ", " << PartsText(block.parts) << ":\n";
  out << "  yield before " << YieldFigures(block.yield_before) << "\n";
  // An unchanged block has no yield after to report; if a choice was tried, its yield is shown as
  // the tested one, with its distance from the exact block.
  if (block.changed()) {
    out << "  yield after  " << YieldFigures(block.yield_after) << "\n";
  } else if (block.tested) {
    out << "  yield of the choice tested " << YieldFigures(*block.tested) << ", "
        << Format("%.4f dB", block.tested_diff_exact_db) << " from the exact block\n";
  }
  // Printed whenever a choice was tested, taken or not, since the test is the ground for either
  // decision.
  if (block.tested) out << "  paired test: " << TestText(block.test) << "\n";
}

// The separator depends on whether there is text so far, not on the position. An empty first item
// thus leaves no trace: "" and "a" give "a", while "a" and "" give "a" with a separator after it.
std::string Joined(const std::vector<std::string>& items, const char* separator) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text.append(separator);
    text.append(item);
  }
  return text;
}

std::string JoinedDesignators(const OrderLine& line) { return Joined(line.designators, " "); }

// Used for the CSV alone. Numbers and blanks need no quoting there, so PartsListCsv writes the
// result without CsvField.
std::string JoinedLines(const OrderLine& line) {
  std::vector<std::string> lines;
  for (int l : line.lines) lines.push_back(std::to_string(l));
  return Joined(lines, " ");
}

std::string JoinedNotes(const OrderLine& line) { return Joined(line.notes, "; "); }

// A tolerance of zero or less leaves the cell empty instead of claiming 0 %; 0.001 gives "0.1 %".
// The JSON keeps the bare fraction in both cases.
std::string ToleranceText(double tolerance) {
  return tolerance > 0 ? ShortText(tolerance * 100, 4) + " %" : "";
}

void WritePartsList(std::ostringstream& out, const OptimizeResult& result,
                    const std::string& output) {
  out << "\nParts list of " << Name(output) << " (one board)\n";
  // These widths (8, 5, 11, 8, 6) are repeated for the rows in the loop; change both together or
  // the header no longer stands over its columns.
  out << "  " << Pad("block", 8) << Pad("qty", 5) << Pad("value", 11) << Pad("series", 8)
      << Pad("tol.", 6) << "designators\n";
  // Set once the heading for the exact block has been printed. This relies on the reference lines
  // standing last in result.parts: a line to buy that came after one would appear under "not to
  // buy".
  bool reference = false;
  for (const OrderLine& line : result.parts) {
    if (line.reference && !reference) {
      reference = true;
      out << "  the exact block, the reference the others are measured against (not to buy):\n";
    }
    out << "  " << Pad(Name(line.block), 8) << Pad(std::to_string(line.quantity), 5)
        << Pad(ValueText(line.value, line.capacitor), 11) << Pad(line.series, 8)
        << Pad(ToleranceText(line.tolerance), 6) << Name(JoinedDesignators(line));
    if (!line.notes.empty()) out << "  (" << JoinedNotes(line) << ")";
    out << "\n";
  }
  out << "  capacitors: C0G/NP0 or film, never a high-k ceramic\n";
}

// The rules the parts were chosen by, a line each.
std::string RulesText(const OptimizeResult& result) {
  const PartRanges& r = result.ranges;
  std::string text = "Parts: resistors " + RangeText(r.r_low, r.r_high, "Ω") + "\n";
  // When the capacitors are kept, their range has no effect on the text and is not shown.
  // Otherwise the remark about large ones appears only for an upper limit above 100 nF: a limit of
  // 220 nF brings it, one of exactly 100 nF does not.
  if (result.keep_capacitors)
    text += "       capacitors kept as the file has them\n";
  else
    text += "       capacitors from E12, " + RangeText(r.c_low, r.c_high, "F") +
            (r.c_high > 100e-9 ? ", above 100 nF only where smaller ones cannot do" : "") + "\n";
  // Zero or less means that the balance is not bounded, only preferred; a positive value is the
  // largest factor allowed.
  text += result.bias_balance > 0
              ? "       R3 || R4 within " + ShortText(result.bias_balance, 3) +
                    " x the + input's resistance, where the exact design balances them\n"
              : "       R3 || R4 nearest the + input's resistance, at any balance\n";
  text += "       RMS output noise at most " + ShortText(result.noise_margin_db, 3) +
          " dB above the file's parts', " + EngineeringText(result.noise_band.low_hz, "Hz") +
          " to " + EngineeringText(result.noise_band.high_hz, "Hz") + " at " +
          ShortText(result.temperature_k) + " K\n";
  // The gain is shown with its origin, since the mask is judged relative to it: either set with
  // gain= or taken from the exact block.
  text += result.mask
              ? "Objective: the yield against the mask " + MaskText(result.mask->requirement) +
                    ", gain " + Format("%.4f dB", result.mask->gain_db) +
                    (result.mask->gain_given ? " (gain=)" : " (the exact block's)") +
                    ", judged at " + std::to_string(result.mask->limits.size()) + " points\n"
              : std::string("Objective: the yield in the STAT window\n");
  return text;
}

}  // namespace

// One note for each block that was left without a choice to test, used by the text report and by
// the JSON's "kept" list. Blocks kept after a test, for no gain or for a worse yield, get none
// here, as their section already explains them.
std::vector<std::string> KeptBlockNotes(const OptimizeResult& result) {
  std::vector<std::string> notes;
  for (const BlockChange& block : result.blocks) {
    // Has to come before the plain kNoChoice case, which shares the outcome but names a missing
    // stage, while a noise limit concerns the block as a whole.
    if (block.outcome == BlockOutcome::kNoChoice && block.search.noise_limited) {
      std::string note = "block " + Name(block.name) +
                         " kept: no faithful choice within the noise margin of " +
                         ShortText(result.noise_margin_db, 3) + " dB";
      if (!block.search.relaxed_stages.empty())
        note += "; relaxing it gives one: --noise-margin " +
                ShortText(block.search.relaxed_margin_db, 3);
      notes.push_back(note);
    } else if (block.outcome == BlockOutcome::kNoChoice) {
      std::string note = "block " + Name(block.name) +
                         " kept: " + Name(block.stages[block.search.missing_stage].roles.title) +
                         " has no faithful choice under the rules";
      std::vector<std::string> options;
      // Each option is a remedy by itself, hence the joining word: two options read "; relaxing
      // one rule gives one: A, or B".
      for (const Relaxation& relaxation : block.relaxations) options.push_back(relaxation.option);
      if (!options.empty()) note += "; relaxing one rule gives one: " + Joined(options, ", or ");
      notes.push_back(note);
    } else if (block.outcome == BlockOutcome::kNotChosen) {
      notes.push_back("block " + Name(block.name) + " kept: " + Name(block.reason));
    }
  }
  return notes;
}

// Puts the sections together in reading order. The output name is only quoted in the text; no file
// is opened here.
std::string OptimizeTextReport(const OptimizeResult& result, const std::string& output) {
  std::ostringstream out;
  out << "morvane-sim --optimize: " << Name(result.input) << " -> " << Name(output) << "\n";
  out << RulesText(result);
  out << "Search: " << result.search_trials << " trials of its own (seed " << result.search_seed
      << ")\nCheck: " << result.trials << " trials, seed " << result.seed
      << ", the same trials before and after\n";
  out << "Test: McNemar's exact test, two-sided, at 95 %, on the trials only one of the two "
         "passes;\n"
         "      a block is re-chosen where its choice passes more of them beyond chance, or\n"
         "      repaired where its own parts are not faithful and the choice passes no fewer\n";
  for (const BlockChange& block : result.blocks) WriteBlock(out, result, block);
  WritePartsList(out, result, output);
  // Collected before anything is printed so that the heading appears only if there is a note to
  // put under it.
  const std::vector<std::string> kept = KeptBlockNotes(result);
  if (!kept.empty()) out << "\nKept without a choice:\n";
  for (const std::string& note : kept) out << "  " << note << "\n";
  // The first two characters of the comment are dropped for display, while the JSON carries it
  // whole. The comment must be at least two characters long, as substr throws std::out_of_range on
  // a shorter one.
  out << "\nWritten: " << Name(output) << " (" << Name(result.comment.substr(2)) << ")\n";
  // Block names and titles come from the file as written.
  return PrintableText(out.str());
}

namespace {

// Yield and interval stay fractions from 0 to 1 here, unlike the percentages of the text report,
// and the count of unstable trials is given as well.
void WriteYieldJson(JsonWriter& json, const YieldResult& y) {
  json.BeginObject();
  json.Key("trials").Integer(y.trials).Key("passed").Integer(y.passed);
  json.Key("unstable").Integer(y.unstable);
  json.Key("yield").Number(y.yield).Key("low").Number(y.low).Key("high").Number(y.high);
  json.EndObject();
}

// The three keys are written in either case, with null for a stage that was not compared, so a
// script can tell "no figure" from an error of zero. The errors are fractions: 0.0123 stands for
// 1.23 %.
void WriteErrorsJson(JsonWriter& json, const StageResult& stage) {
  json.BeginObject();
  if (stage.compared) {
    json.Key("f0").Number(stage.f0_error).Key("q").Number(stage.q_error);
    json.Key("gain").Number(stage.gain_error);
  } else {
    json.Key("f0").Null().Key("q").Null().Key("gain").Null();
  }
  json.EndObject();
}

// The nominal check and yield of one analysis, written once for before and once for after. The
// analysis must have a STAT result, which the caller makes sure of.
void WriteCheckJson(JsonWriter& json, const Analysis& analysis, std::size_t block) {
  json.BeginObject();
  json.Key("windows").BeginArray();
  for (const WindowResult& w : analysis.stat->nominal) {
    json.BeginObject().Key("frequency_hz").Number(w.window.frequency);
    json.Key("low_db").Number(w.window.low_db).Key("high_db").Number(w.window.high_db);
    json.Key("gain_db").Number(w.gain_db).Key("pass").Bool(w.pass);
    json.EndObject();
  }
  json.EndArray();
  json.Key("nominal_pass").Bool(analysis.stat->pass);
  json.Key("largest_diff_exact_db").Number(analysis.blocks[block].diff_exact_db);
  // Only the key is written here; the object opened by WriteYieldJson becomes its value, so no
  // other call may come between the two.
  json.Key("yield");
  WriteYieldJson(json, analysis.stat->yield);
  // The key is left out altogether, not set to null, when the block has no mask result.
  if (const auto& mask = analysis.blocks[block].mask) {
    json.Key("mask").BeginObject().Key("pass").Bool(mask->pass);
    json.Key("pass_band_margin_db").Number(mask->pass_band.db);
    json.Key("pass_band_worst_hz").Number(mask->pass_band.worst_hz);
    json.Key("stop_band_margin_db").Number(mask->stop_band.db);
    json.Key("stop_band_worst_hz").Number(mask->stop_band.worst_hz).EndObject();
  }
  json.EndObject();
}

// One object per stage, keyed by designator. Serves both kinds of relaxation, of a rule and of the
// noise margin, and finds the values by role as the text report does.
void WriteChoiceValues(JsonWriter& json, const StageChange& stage, const StageChoice& c) {
  json.BeginObject();
  for (const ChangedPart& part : stage.parts) {
    const double value = RoleValue(c.values, part.role);
    json.Key(part.designator).Number(WrittenValue(value));
  }
  json.EndObject();
}

void WriteStageJson(JsonWriter& json, const BlockChange& block, std::size_t s) {
  const StageChange& stage = block.stages[s];
  json.BeginObject().Key("title").String(stage.roles.title);
  json.Key("parts").BeginArray();
  for (const ChangedPart& part : stage.parts) {
    json.BeginObject().Key("designator").String(part.designator).Key("line").Integer(part.line);
    json.Key("kind").String(part.capacitor ? "capacitor" : "resistor");
    json.Key("unit").String(part.capacitor ? "F" : "ohm");
    json.Key("old")
        .Number(WrittenValue(part.old_value))
        .Key("new")
        .Number(WrittenValue(part.new_value));
    json.Key("old_text").String(ValueText(part.old_value, part.capacitor));
    json.Key("new_text").String(ValueText(part.new_value, part.capacitor));
    // Part values are positive, so zero or less marks a part for which no choice was tested, and
    // null is written for it.
    if (part.tested_value > 0)
      json.Key("tested").Number(WrittenValue(part.tested_value));
    else
      json.Key("tested").Null();
    json.EndObject();
  }
  json.EndArray();
  json.Key("errors_before");
  WriteErrorsJson(json, StudiedStage(block.before, block.index, s));
  json.Key("errors_after");
  WriteErrorsJson(json, StudiedStage(block.after, block.index, s));
  json.Key("sweep_db_before").Number(stage.old_fidelity.sweep_db);
  json.Key("sweep_db_after").Number(stage.chosen.fidelity.sweep_db);
  json.Key("faithful_before").Bool(stage.old_fidelity.faithful());
  // Null in place of a ratio for a unity stage, where the text report leaves the row out.
  if (stage.roles.unity()) {
    json.Key("balance_ratio_before").Null().Key("balance_ratio").Null();
  } else {
    json.Key("balance_ratio_before").Number(stage.old_balance_ratio);
    json.Key("balance_ratio").Number(stage.balance_ratio);
  }
  json.Key("balanced_to_input").Bool(stage.balanced);
  json.EndObject();
}

// Writes the same findings as WriteBlock but for blocks of any outcome, with fewer omissions: most
// missing figures become null so that the keys stay put.
void WriteBlockJson(JsonWriter& json, const BlockChange& block) {
  json.BeginObject();
  json.Key("name").String(block.name);
  json.Key("series").String(block.tolerance > 0 ? SeriesText(block.series) : "");
  json.Key("tolerance").Number(block.tolerance);
  json.Key("bound").Number(block.bound.relative);
  json.Key("sweep_bound_db").Number(block.bound.sweep_db);
  json.Key("outcome").String(OutcomeKey(block.outcome));
  json.Key("rechosen").Bool(block.changed());
  json.Key("file_faithful").Bool(block.file_faithful);
  json.Key("reason").String(block.reason);
  json.Key("search").BeginObject().Key("candidates").BeginArray();
  for (int count : block.search.candidates) json.Integer(count);
  json.EndArray().Key("combinations").Integer(block.search.combinations);
  json.Key("counted").Integer(block.search.counted).Key("even").Integer(block.search.even);
  json.Key("best_passed").Integer(block.search.best_passed);
  json.Key("passed").Integer(block.search.search_passed).EndObject();
  json.Key("stages").BeginArray();
  for (std::size_t s = 0; s < block.stages.size(); ++s) WriteStageJson(json, block, s);
  json.EndArray();
  json.Key("relaxations").BeginArray();
  for (const Relaxation& relaxation : block.relaxations) {
    json.BeginObject().Key("option").String(relaxation.option);
    json.Key("what").String(relaxation.what).Key("values");
    // The relaxations all concern the one stage that found no choice, so its part list supplies
    // the designators for each of them.
    WriteChoiceValues(json, block.stages[block.search.missing_stage], relaxation.choice);
    json.Key("sweep_db").Number(relaxation.choice.fidelity.sweep_db).EndObject();
  }
  json.EndArray();
  // Without a STAT result there is no check to write and both keys are absent. One test covers the
  // pair, so the analysis after must have a result whenever the one before has.
  if (block.before.stat) {
    json.Key("before");
    WriteCheckJson(json, block.before, block.index);
    json.Key("after");
    WriteCheckJson(json, block.after, block.index);
  }
  json.Key("yield_before");
  WriteYieldJson(json, block.yield_before);
  json.Key("yield_after");
  WriteYieldJson(json, block.yield_after);
  json.Key("parts_bought").BeginObject();
  json.Key("distribution")
      .String(block.parts.distribution == Distribution::kNormal ? "normal" : "uniform");
  json.Key("resistor_tolerances").BeginArray();
  for (double t : block.parts.resistors.tolerances) json.Number(t);
  json.EndArray().Key("resistors_as_tagged").Bool(block.parts.resistors.as_tagged);
  json.Key("capacitor_tolerances").BeginArray();
  for (double t : block.parts.capacitors.tolerances) json.Number(t);
  json.EndArray().Key("capacitors_as_tagged").Bool(block.parts.capacitors.as_tagged).EndObject();
  // Keeps the key and writes null where no noise figure was found, for example when no choice was
  // tested and there is nothing to measure.
  auto volts = [&](const char* key, double v) {
    if (std::isfinite(v))
      json.Key(key).Number(v);
    else
      json.Key(key).Null();
  };
  json.Key("noise").BeginObject().Key("opamp_noise").Bool(block.opamp_noise);
  volts("before_rms_v", block.noise_before_v);
  volts("after_rms_v", block.noise_after_v);
  volts("tested_rms_v", block.tested_noise_v);
  json.Key("passed_over").Integer(block.search.noise_passed_over);
  // The same two conditions under which the text report offers a wider margin; otherwise the key
  // is null.
  if (block.search.noise_limited && !block.search.relaxed_stages.empty()) {
    json.Key("relaxation").BeginObject();
    json.Key("option").String("--noise-margin " + ShortText(block.search.relaxed_margin_db, 3));
    json.Key("margin_db").Number(block.search.relaxed_margin_db);
    json.Key("rise_db").Number(block.search.relaxed_rise_db);
    json.Key("search_passed").Integer(block.search.relaxed_passed);
    json.Key("stages").BeginArray();
    for (std::size_t s = 0; s < block.search.relaxed_stages.size(); ++s)
      WriteChoiceValues(json, block.stages[s], block.search.relaxed_stages[s]);
    json.EndArray().EndObject();
  } else {
    json.Key("relaxation").Null();
  }
  json.EndObject();
  if (block.tested) {
    json.Key("tested");
    WriteYieldJson(json, *block.tested);
    json.Key("test").BeginObject().Key("method").String("McNemar exact, two-sided");
    // The constant is the threshold for p, while the key holds the confidence: a threshold of 0.05
    // is written as 0.95.
    json.Key("level").Number(1 - kPairedTestLevel);
    json.Key("only_file").Integer(block.test.only_first);
    json.Key("only_choice").Integer(block.test.only_second);
    json.Key("p_value").Number(block.test.p_value);
    json.Key("significant").Bool(block.test.p_value < kPairedTestLevel).EndObject();
  } else {
    json.Key("tested").Null().Key("test").Null();
  }
  json.EndObject();
}

// Lines of the exact block are marked by the "reference" flag here, not by a heading, so a script
// that orders parts has to skip those where it is true.
void WriteOrderLineJson(JsonWriter& json, const OrderLine& line) {
  json.BeginObject().Key("block").String(line.block);
  json.Key("reference").Bool(line.reference);
  json.Key("kind").String(line.capacitor ? "capacitor" : "resistor");
  json.Key("value")
      .Number(WrittenValue(line.value))
      .Key("unit")
      .String(line.capacitor ? "F" : "ohm");
  json.Key("value_text").String(ValueText(line.value, line.capacitor));
  json.Key("series").String(line.series).Key("tolerance").Number(line.tolerance);
  json.Key("dielectric").String(line.dielectric).Key("quantity").Integer(line.quantity);
  json.Key("designators").BeginArray();
  for (const std::string& d : line.designators) json.String(d);
  json.EndArray().Key("lines").BeginArray();
  for (int l : line.lines) json.Integer(l);
  json.EndArray().Key("notes").BeginArray();
  for (const std::string& n : line.notes) json.String(n);
  json.EndArray().EndObject();
}

}  // namespace

// Builds the object strictly from top to bottom, since JsonWriter appends and cannot go back to an
// earlier key. A key that changes meaning or goes away calls for a higher kFormatVersion.
std::string OptimizeJsonReport(const OptimizeResult& result, const std::string& output) {
  JsonWriter json;
  json.BeginObject().Key("format_version").Integer(kFormatVersion);
  json.Key("input").String(result.input).Key("output").String(output);
  json.Key("seed")
      .Integer(static_cast<long long>(result.seed))
      .Key("trials")
      .Integer(result.trials);
  // Written as a string so that no digit is lost in readers that hold numbers as doubles, which
  // are exact for integers only up to 2^53.
  json.Key("search_seed").String(std::to_string(result.search_seed));
  json.Key("search_trials").Integer(result.search_trials);
  json.Key("keep_capacitors").Bool(result.keep_capacitors);
  json.Key("bias_balance").Number(result.bias_balance);
  // The objective: the yield in the STAT window, or against the whole mask.
  json.Key("objective").String(result.mask ? "mask" : "stat_window");
  // The "mask" key is present in either case and is null for the STAT window, in step with
  // "objective" above.
  if (result.mask) {
    const MaskRequirement& requirement = result.mask->requirement;
    json.Key("mask")
        .BeginObject()
        .Key("fp_hz")
        .Number(requirement.fp)
        .Key("ap_db")
        .Number(requirement.ap);
    json.Key("fs_hz").Number(requirement.fs).Key("as_db").Number(requirement.as);
    json.Key("gain_db").Number(result.mask->gain_db).Key("gain_given").Bool(result.mask->gain_given);
    json.Key("points").Integer(static_cast<long long>(result.mask->limits.size())).EndObject();
  } else {
    json.Key("mask").Null();
  }
  json.Key("noise_margin_db").Number(result.noise_margin_db);
  json.Key("noise_band_hz").BeginArray().Number(result.noise_band.low_hz);
  json.Number(result.noise_band.high_hz).EndArray();
  json.Key("temperature_k").Number(result.temperature_k);
  const PartRanges& r = result.ranges;
  json.Key("ranges").BeginObject().Key("r_min_ohm").Number(WrittenValue(r.r_low));
  json.Key("r_max_ohm").Number(WrittenValue(r.r_high));
  json.Key("c_min_f").Number(WrittenValue(r.c_low)).Key("c_max_f").Number(WrittenValue(r.c_high));
  json.EndObject();
  json.Key("comment").String(result.comment);
  json.Key("blocks").BeginArray();
  for (const BlockChange& block : result.blocks) WriteBlockJson(json, block);
  json.EndArray();
  json.Key("parts").BeginArray();
  for (const OrderLine& line : result.parts) WriteOrderLineJson(json, line);
  json.EndArray();
  json.Key("kept").BeginArray();
  // The same sentences as at the end of the text report, so both outputs give the same reasons.
  for (const std::string& note : KeptBlockNotes(result)) json.String(note);
  json.EndArray();
  json.EndObject();
  return json.str() + "\n";
}

// One row per order line, reference lines included; the section column tells "reference" from
// "order" so that the rows can be filtered.
std::string PartsListCsv(const OptimizeResult& result) {
  std::ostringstream out;
  out << "block,section,kind,value,series,tolerance,dielectric,quantity,designators,lines,note\n";
  // The fields must follow the order of the header above. Series and dielectric are written
  // without CsvField, so they have to stay free of commas, quotes and line breaks.
  for (const OrderLine& line : result.parts)
    out << CsvField(line.block) << "," << (line.reference ? "reference" : "order") << ","
        << (line.capacitor ? "capacitor" : "resistor") << ","
        << CsvField(ValueText(line.value, line.capacitor)) << "," << line.series << ","
        << ToleranceText(line.tolerance) << "," << line.dielectric << "," << line.quantity << ","
        << CsvField(JoinedDesignators(line)) << "," << JoinedLines(line) << ","
        << CsvField(JoinedNotes(line)) << "\n";
  return out.str();
}

}  // namespace morvane::sim
