#include "sim/choose/optimize.h"

#include <algorithm>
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
                          const AnalysisOptions& options, const Progress& progress) {
  CircuitFile copy = file;
  copy.stat->block = block;
  return Analyze(copy, options, progress);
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

// The exact block, its stages and its values.
struct ExactBlock {
  ExactBlock(const Block& block, const std::string& name)
      : block(block), roles(RecogniseStages(block, name)) {
    for (const Part& part : block.parts) values.push_back(part.value);
  }
  const Block& block;
  std::vector<StageRoles> roles;
  std::vector<double> values;
};

// What each stage of a tagged block aims at: the exact stage worked out with
// the same ideal op-amp as the candidates, so the op-amp's finite gain
// cancels between them. Throws when the stages do not pair up or the exact
// one has no figures.
std::vector<StageTarget> AimsOf(const ExactBlock& exact, const std::vector<StageRoles>& roles,
                                const BlockResult& measured, const std::string& name) {
  const Block& block = exact.block;
  if (roles.size() != exact.roles.size())
    throw CircuitError(name, block.line,
                       "the tagged blocks need as many stages as the exact block " + block.name +
                           " (" + std::to_string(exact.roles.size()) + "), not " +
                           std::to_string(roles.size()));
  std::vector<StageTarget> targets;
  for (std::size_t s = 0; s < roles.size(); ++s) {
    const SecondOrder& fit = measured.stages[s].fit;
    if (roles[s].high_pass != exact.roles[s].high_pass ||
        roles[s].unity() != exact.roles[s].unity())
      throw CircuitError(name, block.stages[s].line,
                         roles[s].title + " is not the same kind of stage in every block");
    if (!fit.fitted || !fit.stable)
      throw CircuitError(name, block.stages[s].line,
                         "the exact block's " + roles[s].title +
                             " has no f0 and Q to aim at: " + measured.stages[s].note);
    Quadratic stage = StageResponse(ValuesOf(exact.roles[s], exact.values), roles[s].high_pass);
    targets.push_back({stage.F0(), stage.Q(), stage.gain, roles[s].high_pass});
  }
  return targets;
}

// Whether the exact block has R3 || R4 equal to the resistance at the +
// input in every stage with gain, as the designer's files have it.
bool BalancesInputs(const ExactBlock& exact) {
  for (const StageRoles& roles : exact.roles) {
    if (roles.unity()) continue;
    SallenKeyValues v = ValuesOf(roles, exact.values);
    double plus_input = roles.high_pass ? v.r1 : v.r1 + v.r2;
    if (std::fabs(v.r3 * v.r4 / (v.r3 + v.r4) / plus_input - 1) >= 1e-3) return false;
  }
  return true;
}

// The rules of one block's search, from the file and the options.
BlockSearch SearchFor(const CircuitFile& file, const Block& block, const BlockChange& change,
                      const OptimizeOptions& options, const ExactBlock& exact,
                      const StandardValues& resistors, const StandardValues& capacitors) {
  const bool resistors_only = options.analysis.monte_carlo.resistors_only;
  BlockSearch search;
  search.stage.resistors = &resistors;
  search.stage.capacitors = &capacitors;
  search.stage.ranges = options.ranges;
  search.stage.keep_capacitors = options.keep_capacitors;
  search.stage.bound = change.bound;
  search.stage.balance_inputs = BalancesInputs(exact);
  for (const Window& window : file.stat->windows)
    search.stage.frequencies.push_back(window.frequency);
  search.stage.sweep = AllPoints(file.sweep);
  search.stage.sweep_bound_db = SweepBoundDb(change.bound);
  search.stage.resistor_tolerance = change.tolerance;
  search.stage.capacitor_tolerance = resistors_only ? 0 : change.tolerance;
  search.windows = file.stat->windows;
  for (const Part& part : block.parts) {
    bool varied = part.tolerance > 0 && (part.kind == PartKind::kResistor ||
                                         (part.kind == PartKind::kCapacitor && !resistors_only));
    search.part_tolerance.push_back(varied ? part.tolerance : 0);
  }
  return search;
}

// Each stage's file parts beside the chosen ones, with how R3 || R4 compares
// with what it is matched to.
std::vector<StageChange> StageChanges(const Block& block, const std::vector<StageRoles>& roles,
                                      const BlockChoice& choice, bool balanced,
                                      const StandardValues& resistors,
                                      const StandardValues& capacitors) {
  std::vector<double> values;
  for (const Part& part : block.parts) values.push_back(part.value);
  std::vector<StageChange> stages;
  for (std::size_t s = 0; s < roles.size(); ++s) {
    StageChange stage;
    stage.roles = roles[s];
    stage.old_values = ValuesOf(roles[s], values);
    stage.old_text = WrittenTexts(block, roles[s], resistors, capacitors);
    stage.chosen = choice.stages[s];
    stage.balanced = balanced && !roles[s].unity();
    if (!roles[s].unity()) {
      const SallenKeyValues& c = stage.chosen.values;
      const SallenKeyValues& old = stage.old_values;
      double wanted = balanced ? (roles[s].high_pass ? c.r1 : c.r1 + c.r2)
                               : old.r3 * old.r4 / (old.r3 + old.r4);
      stage.balance_ratio = c.r3 * c.r4 / (c.r3 + c.r4) / wanted;
    }
    stages.push_back(stage);
  }
  return stages;
}

// Every block other than the exact one whose parts carry a tolerance tag,
// with the series and the bound that go with its tag.
std::vector<BlockChange> TaggedBlocks(const CircuitFile& file, const OptimizeOptions& options) {
  std::vector<BlockChange> blocks;
  for (std::size_t b = 0; b < file.blocks.size(); ++b) {
    if (b == ExactBlockIndex(file)) continue;
    double tolerance = BlockTolerance(file.blocks[b], file.name);
    if (tolerance == 0) continue;
    BlockChange change;
    change.name = file.blocks[b].name;
    change.index = b;
    change.tolerance = tolerance;
    if (!ResistorSeriesFor(tolerance, change.series))
      throw CircuitError(
          file.name, file.blocks[b].line,
          "block " + change.name + " is tagged " + ShortText(tolerance * 100, 4) +
              " %: standard values are chosen for 5 % (E24) and 1 % (E96) parts only");
    change.bound = options.stage_error > 0 ? options.stage_error : FidelityBound(tolerance);
    blocks.push_back(change);
  }
  return blocks;
}

// The block's choice did no better on the check's trials: its file's parts
// stay, and are what the report shows as the outcome.
void KeepFilesParts(BlockChange& change) {
  change.rechosen = false;
  change.after = change.before;
  for (StageChange& stage : change.stages) {
    const std::vector<std::string>& t = stage.old_text;
    const SallenKeyValues& v = stage.old_values;
    stage.chosen.r1 = {t[0], v.r1};
    stage.chosen.r2 = {t[1], v.r2};
    stage.chosen.c1 = {t[2], v.c1};
    stage.chosen.c2 = {t[3], v.c2};
    stage.chosen.r3 = {t[4], v.r3};
    stage.chosen.r4 = {t[5], v.r4};
    stage.chosen.values = v;
  }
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
  ApplyOpAmpLimits(file, options.limits);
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

  result.blocks = TaggedBlocks(file, options);
  if (result.blocks.empty())
    throw CircuitError(
        name, 0, "no block with tolerance-tagged parts (#UD 5%# or #UD 1%#): nothing to choose");

  // Progress in trials: each study counts its check's trials, each search
  // as many, so the line moves evenly through the run.
  const int unit = std::max(1, result.trials);
  const int steps = 3 * static_cast<int>(result.blocks.size());
  int done = 0;
  auto step = [&]() {
    ++done;
    if (progress) progress(done * unit, steps * unit);
  };
  auto within_step = [&](int trials_done, int) {
    if (progress) progress(done * unit + std::min(trials_done, unit), steps * unit);
  };
  const ExactBlock exact(file.blocks[ExactBlockIndex(file)], name);
  const StandardValues capacitors(SeriesName::E12, true);

  for (BlockChange& change : result.blocks) {
    const Block& block = file.blocks[change.index];
    change.before = StudyWithCheckOn(file, block.name, options.analysis, within_step);
    step();
    std::vector<StageRoles> roles = RecogniseStages(block, name);
    std::vector<StageTarget> targets =
        AimsOf(exact, roles, change.before.blocks[change.before.exact], name);
    const StandardValues resistors(change.series, false);
    BlockSearch search = SearchFor(file, block, change, options, exact, resistors, capacitors);
    search.seed = result.search_seed;
    search.trials = result.search_trials;
    change.search = ChooseBlockParts(block, roles, targets, search, name);
    step();
    change.stages = StageChanges(block, roles, change.search, search.stage.balance_inputs,
                                 resistors, capacitors);
  }

  // The check of every choice on the file's own trials; a block whose
  // choice does no better than its file's parts keeps them.
  result.text = Rewrite(text, file, result);
  CircuitFile chosen = ReadCircuit(result.text, name);
  ApplyOpAmpDefaults(chosen, options.gbw, options.cin);
  ApplyOpAmpLimits(chosen, options.limits);
  for (BlockChange& change : result.blocks) {
    change.after = StudyWithCheckOn(chosen, change.name, options.analysis, within_step);
    step();
    if (change.after.stat->yield.passed < change.before.stat->yield.passed) {
      KeepFilesParts(change);
    }
  }
  result.text = Rewrite(text, file, result);
  result.comment = CommentLine(result);
  result.parts = PartsList(ReadCircuit(result.text, name), name);
  return result;
}

}  // namespace morvane::sim
