#include "sim/choose/optimize.h"

#include <cmath>

#include "sim/choose/circuit_rewrite.h"
#include "sim/read/circuit_reader.h"
#include "sim/read/errors.h"
#include "sim/read/sweep_points.h"
#include "sim/read/text_util.h"

namespace morvane::sim {
namespace {

// Per stage, f0, Q and gain may stray from the exact stage by no more than
// one part's own tolerance, so no stage can trade a large error against
// another's at the check frequency and show it elsewhere in the sweep.
// (Half of it is out of reach: with the file's capacitors the E96 pairs
// near a 1 % stage's R1 and R2 can miss its f0 by 0.6 %.)
double FidelityBound(double tolerance) { return tolerance; }

// Nor may a stage's gain stray anywhere in the sweep by more than what one
// part's tolerance does to a gain: 0.42 dB for 5 %, 0.086 dB for 1 %.
double SweepBoundDb(double tolerance) { return 20 * std::log10(1 + tolerance); }

// The search draws its own trials, so the yield reported comes from trials
// the choice was not fitted to.
constexpr std::uint64_t kSearchSeedOffset = 0x6a09e667f3bcc909ULL;
constexpr int kSearchTrials = 4000;

std::size_t ExactBlock(const CircuitFile& file) {
  std::size_t exact = 0;
  for (std::size_t b = 0; b < file.blocks.size(); ++b)
    if (SameWord(file.blocks[b].name, "FILT")) exact = b;
  return exact;
}

// The block's one tolerance, or 0 when none of its parts is tagged. Throws
// when its tags differ or leave a resistor or capacitor untagged.
double BlockTolerance(const Block& block, const std::string& file_name) {
  double tolerance = 0;
  bool untagged = false;
  for (const Part& part : block.parts) {
    if (part.kind != PartKind::kResistor && part.kind != PartKind::kCapacitor) continue;
    if (part.tolerance == 0) {
      untagged = true;
    } else if (tolerance == 0) {
      tolerance = part.tolerance;
    } else if (std::fabs(part.tolerance - tolerance) > 1e-12) {
      throw CircuitError(file_name, part.line,
                         "block " + block.name + " mixes tolerance tags: one series per block");
    }
  }
  if (tolerance > 0 && untagged)
    throw CircuitError(file_name, block.line,
                       "block " + block.name + " tags some of its parts and not others");
  return tolerance;
}

Analysis StudyWithCheckOn(const CircuitFile& file, const std::string& block,
                          const AnalysisOptions& options) {
  CircuitFile copy = file;
  copy.stat->block = block;
  return Analyze(copy, options, nullptr);
}

std::vector<std::string> WrittenTexts(const Block& block, const StageRoles& roles,
                                      const StandardValues& resistors,
                                      const StandardValues& capacitors) {
  auto value = [&](int part) { return block.parts[static_cast<std::size_t>(part)].value; };
  std::vector<std::string> texts = {resistors.TextOf(value(roles.r1)),
                                    resistors.TextOf(value(roles.r2)),
                                    capacitors.TextOf(value(roles.c1)),
                                    capacitors.TextOf(value(roles.c2)),
                                    "",
                                    ""};
  if (!roles.unity()) {
    texts[4] = resistors.TextOf(value(roles.r3));
    texts[5] = resistors.TextOf(value(roles.r4));
  }
  return texts;
}

// The chosen values as edits of the file's lines.
void AddEdits(const Block& block, const BlockChange& change, bool keep_capacitors,
              std::vector<ValueEdit>& edits) {
  auto edit = [&](int part, const StandardValue& value, const char* unit) {
    edits.push_back({block.parts[static_cast<std::size_t>(part)].line, value.text + unit});
  };
  for (const StageChange& stage : change.stages) {
    edit(stage.roles.r1, stage.chosen.r1, "");
    edit(stage.roles.r2, stage.chosen.r2, "");
    if (!keep_capacitors) {
      edit(stage.roles.c1, stage.chosen.c1, "nF");
      edit(stage.roles.c2, stage.chosen.c2, "nF");
    }
    if (!stage.roles.unity()) {
      edit(stage.roles.r3, stage.chosen.r3, "");
      edit(stage.roles.r4, stage.chosen.r4, "");
    }
  }
}

std::string CommentLine(const OptimizeResult& result) {
  std::string names;
  for (const BlockChange& block : result.blocks)
    if (block.rechosen) names += (names.empty() ? "" : ", ") + block.name;
  std::string what = names.empty() ? "no block re-chosen (the file's parts did as well)"
                                   : "standard parts of " + names + " re-chosen";
  return "* morvane-sim --optimize: " + what + " for the STAT window, seed " +
         std::to_string(result.seed) + ", " + std::to_string(result.trials) + " trials";
}

std::string Rewrite(const std::string& text, const CircuitFile& file,
                    const OptimizeResult& result) {
  std::vector<ValueEdit> edits;
  for (const BlockChange& block : result.blocks)
    if (block.rechosen) AddEdits(file.blocks[block.index], block, result.keep_capacitors, edits);
  return RewriteCircuit(text, edits, CommentLine(result));
}

std::vector<PartRow> PartsList(const CircuitFile& file, const std::string& name) {
  const StandardValues capacitors(SeriesName::E12, true), exact(SeriesName::E24, false);
  std::vector<PartRow> rows;
  for (const Block& block : file.blocks) {
    double tolerance = BlockTolerance(block, name);
    SeriesName series;
    bool standard = ResistorSeriesFor(tolerance, series);
    std::string tag = tolerance > 0 ? ShortText(tolerance * 100, 4) + " %" : "";
    for (const StageRoles& roles : RecogniseStages(block, name)) {
      auto add = [&](const char* designator, int part, bool capacitor) {
        if (part < 0) return;
        double value = block.parts[static_cast<std::size_t>(part)].value;
        std::string series_name = !standard ? "exact" : capacitor ? "E12" : SeriesText(series);
        rows.push_back({block.name, roles.title, designator,
                        (capacitor ? capacitors : exact).TextOf(value), capacitor ? "nF" : "ohm",
                        series_name, tag});
      };
      add("R1", roles.r1, false);
      add("R2", roles.r2, false);
      add("C1", roles.c1, true);
      add("C2", roles.c2, true);
      add("R3", roles.r3, false);
      add("R4", roles.r4, false);
    }
  }
  return rows;
}

}  // namespace

OptimizeResult Optimize(const std::string& text, const std::string& name,
                        const OptimizeOptions& options, const Progress& progress) {
  CircuitFile file = ReadCircuit(text, name);
  ApplyOpAmpDefaults(file, options.gbw, options.cin);
  if (!file.stat)
    throw CircuitError(name, 0,
                       "no STAT section: --optimize chooses parts for the STAT window's yield");
  OptimizeResult result;
  result.input = name;
  result.seed = options.analysis.monte_carlo.seed;
  result.trials = options.analysis.monte_carlo.trials;
  result.search_seed = result.seed + kSearchSeedOffset;
  result.search_trials = kSearchTrials;
  result.keep_capacitors = options.keep_capacitors;
  result.ranges = options.ranges;

  const std::size_t exact = ExactBlock(file);
  for (std::size_t b = 0; b < file.blocks.size(); ++b) {
    if (b == exact) continue;
    double tolerance = BlockTolerance(file.blocks[b], name);
    if (tolerance == 0) continue;
    BlockChange change;
    change.name = file.blocks[b].name;
    change.index = b;
    change.tolerance = tolerance;
    if (!ResistorSeriesFor(tolerance, change.series))
      throw CircuitError(
          name, file.blocks[b].line,
          "block " + change.name + " is tagged " + ShortText(tolerance * 100, 4) +
              " %: standard values are chosen for 5 % (E24) and 1 % (E96) parts only");
    change.bound = options.stage_error > 0 ? options.stage_error : FidelityBound(tolerance);
    result.blocks.push_back(change);
  }
  if (result.blocks.empty())
    throw CircuitError(
        name, 0, "no block with tolerance-tagged parts (#UD 5%# or #UD 1%#): nothing to choose");

  const int steps = 3 * static_cast<int>(result.blocks.size());
  int done = 0;
  auto step = [&]() {
    ++done;
    if (progress) progress(done, steps);
  };
  const Block& exact_block = file.blocks[exact];
  const std::vector<StageRoles> exact_roles = RecogniseStages(exact_block, name);
  std::vector<double> exact_values;
  for (const Part& part : exact_block.parts) exact_values.push_back(part.value);
  const StandardValues capacitors(SeriesName::E12, true);

  for (BlockChange& change : result.blocks) {
    const Block& block = file.blocks[change.index];
    change.before = StudyWithCheckOn(file, block.name, options.analysis);
    step();
    std::vector<StageRoles> roles = RecogniseStages(block, name);
    if (roles.size() != exact_roles.size())
      throw CircuitError(name, block.line,
                         "block " + block.name + " has " + std::to_string(roles.size()) +
                             " stages and the exact block " + exact_block.name + " " +
                             std::to_string(exact_roles.size()));
    const BlockResult& measured = change.before.blocks[change.before.exact];
    std::vector<StageTarget> targets;
    for (std::size_t s = 0; s < roles.size(); ++s) {
      const SecondOrder& fit = measured.stages[s].fit;
      if (roles[s].high_pass != exact_roles[s].high_pass ||
          roles[s].unity() != exact_roles[s].unity())
        throw CircuitError(name, block.stages[s].line,
                           "block " + block.name + ", " + roles[s].title +
                               " is not the same kind of stage as the exact block's");
      if (!fit.fitted || !fit.stable)
        throw CircuitError(name, exact_block.stages[s].line,
                           "the exact block's " + roles[s].title +
                               " has no f0 and Q to aim at: " + measured.stages[s].note);
      // The aim is the exact stage worked out with the same ideal op-amp as
      // the candidates, so the op-amp's finite gain cancels between them.
      Quadratic exact_stage =
          StageResponse(ValuesOf(exact_roles[s], exact_values), roles[s].high_pass);
      targets.push_back({exact_stage.F0(), exact_stage.Q(), exact_stage.gain, roles[s].high_pass});
    }
    const StandardValues resistors(change.series, false);
    BlockSearch search;
    search.stage.resistors = &resistors;
    search.stage.capacitors = &capacitors;
    search.stage.ranges = options.ranges;
    search.stage.keep_capacitors = options.keep_capacitors;
    search.stage.bound = change.bound;
    for (const Window& window : file.stat->windows)
      search.stage.frequencies.push_back(window.frequency);
    search.stage.resistor_tolerance = change.tolerance;
    search.stage.sweep = AllPoints(file.sweep);
    search.stage.sweep_bound_db = SweepBoundDb(change.bound);
    search.stage.capacitor_tolerance =
        options.analysis.monte_carlo.resistors_only ? 0 : change.tolerance;
    search.windows = file.stat->windows;
    for (const Part& part : block.parts) {
      bool varied =
          part.tolerance > 0 &&
          (part.kind == PartKind::kResistor ||
           (part.kind == PartKind::kCapacitor && !options.analysis.monte_carlo.resistors_only));
      search.part_tolerance.push_back(varied ? part.tolerance : 0);
    }
    search.seed = result.search_seed;
    search.trials = result.search_trials;
    // R3 || R4 follows the resistance at the + input where the exact stage
    // has them equal; elsewhere it stays what the file has.
    std::vector<bool> balanced(roles.size(), false);
    BlockSearch per_stage = search;
    for (std::size_t s = 0; s < roles.size(); ++s) {
      if (exact_roles[s].unity()) continue;
      StageValues v = ValuesOf(exact_roles[s], exact_values);
      double plus_input = v.unity ? 0 : (roles[s].high_pass ? v.r1 : v.r1 + v.r2);
      balanced[s] = std::fabs(v.r3 * v.r4 / (v.r3 + v.r4) / plus_input - 1) < 1e-3;
    }
    // One flag serves the block: the designer's files have it in every stage or none.
    bool all_balanced = true;
    for (std::size_t s = 0; s < roles.size(); ++s)
      if (!exact_roles[s].unity()) all_balanced = all_balanced && balanced[s];
    per_stage.stage.balance_inputs = all_balanced;
    change.search = ChooseBlockParts(block, roles, targets, per_stage, name);
    step();
    std::vector<double> values;
    for (const Part& part : block.parts) values.push_back(part.value);
    for (std::size_t s = 0; s < roles.size(); ++s) {
      StageChange stage;
      stage.roles = roles[s];
      stage.old_values = ValuesOf(roles[s], values);
      stage.old_text = WrittenTexts(block, roles[s], resistors, capacitors);
      stage.chosen = change.search.stages[s];
      if (options.keep_capacitors) {
        stage.chosen.c1 = {stage.old_text[2], stage.old_values.c1};
        stage.chosen.c2 = {stage.old_text[3], stage.old_values.c2};
      }
      stage.balanced = all_balanced && !roles[s].unity();
      if (!roles[s].unity()) {
        const StageValues& c = stage.chosen.values;
        double parallel = c.r3 * c.r4 / (c.r3 + c.r4);
        double wanted = all_balanced ? (roles[s].high_pass ? c.r1 : c.r1 + c.r2)
                                     : stage.old_values.r3 * stage.old_values.r4 /
                                           (stage.old_values.r3 + stage.old_values.r4);
        stage.balance_ratio = parallel / wanted;
      }
      change.stages.push_back(stage);
    }
  }

  // The check of every choice on the file's own trials; a block whose
  // choice does no better than its file's parts keeps them.
  result.text = Rewrite(text, file, result);
  CircuitFile chosen = ReadCircuit(result.text, name);
  ApplyOpAmpDefaults(chosen, options.gbw, options.cin);
  for (BlockChange& change : result.blocks) {
    change.after = StudyWithCheckOn(chosen, change.name, options.analysis);
    step();
    if (change.after.stat->yield.passed < change.before.stat->yield.passed) {
      change.rechosen = false;
      change.after = change.before;
      for (StageChange& stage : change.stages) {
        const std::vector<std::string>& t = stage.old_text;
        const StageValues& v = stage.old_values;
        stage.chosen.r1 = {t[0], v.r1};
        stage.chosen.r2 = {t[1], v.r2};
        stage.chosen.c1 = {t[2], v.c1};
        stage.chosen.c2 = {t[3], v.c2};
        stage.chosen.r3 = {t[4], v.r3};
        stage.chosen.r4 = {t[5], v.r4};
        stage.chosen.values = v;
      }
    }
  }
  result.text = Rewrite(text, file, result);
  result.comment = CommentLine(result);
  result.parts = PartsList(ReadCircuit(result.text, name), name);
  return result;
}

}  // namespace morvane::sim
