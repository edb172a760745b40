#include "sim/choose/optimize.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "sim/choose/circuit_rewrite.h"
#include "sim/choose/read_back.h"
#include "sim/choose/step_progress.h"
#include "sim/read/circuit_reader.h"
#include "sim/read/errors.h"
#include "sim/read/sweep_points.h"
#include "sim/read/text_util.h"
#include "sim/solve/designators.h"
#include "sim/study/block_noise.h"
#include "sim/trials/part_draws.h"

namespace morvane::sim {
namespace {

// Per stage, f0, Q and gain may stray from the exact stage by no more than
// one part's own tolerance, so no stage can trade a large error against
// another's at the check frequency and show it elsewhere in the sweep.
// Nor may a stage's gain stray anywhere in the sweep by more than what one
// part's tolerance does to a gain: 0.42 dB for 5 %, 0.086 dB for 1 %.
double SweepBoundDb(double relative) { return 20 * std::log10(1 + relative); }

// The search draws its own trials, so the yield reported comes from trials
// the choice was not fitted to.
constexpr std::uint64_t kSearchSeedOffset = 0x6a09e667f3bcc909ULL;
constexpr int kSearchTrials = 4000;

// The sweep's points the stages are ranked at: all of a short sweep, a few
// hundred spread along a long one.
constexpr std::size_t kRankingPoints = 256;

std::vector<double> RankingPoints(const std::vector<double>& sweep) {
  if (sweep.size() <= kRankingPoints) return sweep;
  std::vector<double> points;
  for (std::size_t i = 0; i < kRankingPoints; ++i)
    points.push_back(sweep[i * (sweep.size() - 1) / (kRankingPoints - 1)]);
  return points;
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

bool AnyTag(const Block& block) {
  for (const Part& part : block.parts)
    if ((part.kind == PartKind::kResistor || part.kind == PartKind::kCapacitor) &&
        part.tolerance > 0)
      return true;
  return false;
}

AnalysisOptions CheckOptions(const AnalysisOptions& options) {
  AnalysisOptions check = options;
  check.monte_carlo.keep_passes = true;
  return check;
}

// With a mask a study runs two yields of the check's trials one after the
// other (the STAT window's, then the mask's), each counting from naught:
// its step counts them as its two halves, so the line never runs back.
Progress HalvesOf(const Progress& progress) {
  if (!progress) return nullptr;
  auto second = std::make_shared<bool>(false);
  auto last = std::make_shared<std::int64_t>(0);
  return [progress, second, last](std::int64_t done, std::int64_t total) {
    if (done < *last) *second = true;
    *last = done;
    progress(((*second ? total : 0) + done) / 2, total);
  };
}

// The file studied with `block` as the STAT block; with a mask, only that
// block's trials are judged against it.
Analysis StudyWithCheckOn(const CircuitFile& file, const BlockChange& block,
                          const AnalysisOptions& options, const Progress& progress) {
  CircuitFile copy = file;
  copy.stat->block = block.name;
  AnalysisOptions check = CheckOptions(options);
  check.mask_yield_block = block.index;
  return Analyze(copy, check, options.mask ? HalvesOf(progress) : progress);
}

// The yield a choice is judged by, trial by trial: against the whole mask
// where one is given, else in the STAT window.
const std::vector<std::uint8_t>& ObjectivePasses(const Analysis& analysis, std::size_t block) {
  static const std::vector<std::uint8_t> kNone;
  if (!analysis.mask) return analysis.stat->yield.passes;
  const std::optional<BlockMaskResult>& mask = analysis.blocks[block].mask;
  return mask && mask->yield ? mask->yield->passes : kNone;
}

// That yield's figures, without the verdicts.
YieldResult ObjectiveYield(const Analysis& analysis, std::size_t block) {
  YieldResult y;
  if (!analysis.mask) {
    y = analysis.stat->yield;
  } else if (const auto& mask = analysis.blocks[block].mask; mask && mask->yield) {
    y.trials = mask->yield->trials;
    y.passed = mask->yield->passed;
    y.unstable = mask->yield->unstable;
    y.yield = mask->yield->yield;
    y.low = mask->yield->low;
    y.high = mask->yield->high;
  }
  y.passes.clear();
  y.gain_power.clear();
  return y;
}

// What the objective's trials assumed of the block's parts.
PartsBought PartsOfObjective(const Analysis& analysis, std::size_t block) {
  if (analysis.mask && analysis.blocks[block].mask) return analysis.blocks[block].mask->parts;
  return analysis.stat->parts;
}

// The mask's points the search judges its trials at: the two edges, then
// of the study's log grid (without the sweep's own points, so a long sweep
// does not swell the search) ten a decade within half a decade of its
// band's edge, where tolerances move the gain across a limit, and four a
// decade further out, where the gain lies flat or far below. The check
// judges the choice at every point.
std::vector<Window> MaskWindows(const JudgedMask& judged, const std::vector<double>& sweep) {
  const JudgedMask coarse = JudgeMask(judged.requirement, judged.gain_db, judged.gain_given,
                                      {sweep.front(), sweep.back()});
  std::vector<Window> windows;
  std::size_t far = 0;
  for (std::size_t i = 0; i < coarse.limits.size(); ++i) {
    const MaskLimit& limit = coarse.limits[i];
    const double edge = limit.pass_band ? judged.requirement.fp : judged.requirement.fs;
    const bool near = std::fabs(std::log10(limit.hz / edge)) <= 0.5;
    if (i >= 2 && (near ? (i % 2 == 1) : (far++ % 5 != 0))) continue;
    windows.push_back({0, limit.hz, limit.low_db, limit.high_db});
  }
  return windows;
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
std::vector<StageTarget> AimsOf(const ExactBlock& exact, const Block& block,
                                const std::vector<StageRoles>& roles, const BlockResult& measured,
                                const std::string& name) {
  if (roles.size() != exact.roles.size())
    throw CircuitError(name, block.line,
                       "block " + block.name + " has " + std::to_string(roles.size()) +
                           " stages, the exact block " + exact.block.name + " " +
                           std::to_string(exact.roles.size()));
  std::vector<StageTarget> targets;
  for (std::size_t s = 0; s < roles.size(); ++s) {
    const SecondOrder& fit = measured.stages[s].fit;
    if (roles[s].high_pass != exact.roles[s].high_pass ||
        roles[s].unity() != exact.roles[s].unity())
      throw CircuitError(name, block.stages[s].line,
                         roles[s].title + " of block " + block.name +
                             " is not the same kind of stage as the exact block's");
    if (!fit.fitted || !fit.stable)
      throw CircuitError(name, exact.block.stages[s].line,
                         "the exact block's " + roles[s].title +
                             " has no f0 and Q to aim at: " + measured.stages[s].note);
    const SallenKeyValues v = ValuesOf(exact.roles[s], exact.values);
    const Quadratic stage = StageResponse(v, roles[s].high_pass);
    targets.push_back(
        {stage.F0(), stage.Q(), stage.gain, roles[s].high_pass, std::sqrt(v.r1 * v.r2)});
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
                      const OptimizeOptions& options, bool balanced,
                      const StandardValues& resistors, const StandardValues& capacitors,
                      const std::optional<JudgedMask>& mask) {
  const MonteCarloOptions& trials = options.analysis.monte_carlo;
  const bool resistors_only = trials.resistors_only;
  // The parts as bought: the options' tolerances over the tags.
  const double resistor_tolerance =
      trials.resistor_tolerance >= 0 ? trials.resistor_tolerance : change.tolerance;
  const double capacitor_tolerance =
      resistors_only ? 0
                     : (trials.capacitor_tolerance >= 0 ? trials.capacitor_tolerance
                                                        : change.tolerance);
  BlockSearch search;
  search.stage.resistors = &resistors;
  search.stage.capacitors = &capacitors;
  search.stage.ranges = options.ranges;
  search.stage.keep_capacitors = options.keep_capacitors;
  search.stage.bound = change.bound;
  search.stage.balance = options.bias_balance;
  search.stage.balance_inputs = balanced;
  if (mask) {
    search.stage.frequencies = {mask->requirement.fp, mask->requirement.fs};
    search.windows = MaskWindows(*mask, change.bound.sweep);
  } else {
    for (const Window& window : file.stat->windows)
      search.stage.frequencies.push_back(window.frequency);
    search.windows = file.stat->windows;
  }
  search.stage.fidelity_hz = RankingPoints(change.bound.sweep);
  search.stage.resistor_tolerance = resistor_tolerance;
  search.stage.capacitor_tolerance = capacitor_tolerance;
  search.distribution = trials.distribution;
  if (trials.distribution != Distribution::kUniform)
    search.stage.shape_variance = ShapeVariance(trials.distribution);
  for (const Part& part : block.parts) {
    const bool tagged = part.tolerance > 0;
    search.part_tolerance.push_back(!tagged                              ? 0
                                    : part.kind == PartKind::kResistor  ? resistor_tolerance
                                    : part.kind == PartKind::kCapacitor ? capacitor_tolerance
                                                                        : 0);
  }
  return search;
}

double Parallel(double a, double b) { return a * b / (a + b); }

// R3 || R4 of `v` over what it is matched to: the + input's resistance
// where the exact stage balances its inputs, else the file's R3 || R4.
double BalanceRatio(const SallenKeyValues& v, const SallenKeyValues& file, bool high_pass,
                    bool balanced) {
  if (v.unity) return 0;
  double wanted = balanced ? (high_pass ? v.r1 : v.r1 + v.r2) : Parallel(file.r3, file.r4);
  return Parallel(v.r3, v.r4) / wanted;
}

// The stage's parts by role, with their designators and lines.
std::vector<ChangedPart> PartsOf(const Block& block, const StageRoles& roles,
                                 const std::vector<std::string>& designators) {
  const std::pair<SallenKeyRole, int> order[] = {
      {SallenKeyRole::kR1, roles.r1}, {SallenKeyRole::kR2, roles.r2},
      {SallenKeyRole::kC1, roles.c1}, {SallenKeyRole::kC2, roles.c2},
      {SallenKeyRole::kR3, roles.r3}, {SallenKeyRole::kR4, roles.r4}};
  std::vector<ChangedPart> parts;
  for (const auto& [role, index] : order) {
    if (index < 0) continue;
    const Part& part = block.parts[static_cast<std::size_t>(index)];
    ChangedPart changed;
    changed.role = role;
    changed.part = index;
    changed.line = part.line;
    changed.designator = designators[static_cast<std::size_t>(index)];
    changed.old_value = changed.new_value = part.value;
    changed.capacitor = part.kind == PartKind::kCapacitor;
    parts.push_back(changed);
  }
  return parts;
}

const StandardValue& ChosenOfRole(const StageChoice& c, SallenKeyRole role) {
  switch (role) {
    case SallenKeyRole::kR1:
      return c.r1;
    case SallenKeyRole::kR2:
      return c.r2;
    case SallenKeyRole::kR3:
      return c.r3;
    case SallenKeyRole::kR4:
      return c.r4;
    case SallenKeyRole::kC1:
      return c.c1;
    default:
      return c.c2;
  }
}

// A chosen value the same part as the file's: its text stays as written.
bool SamePart(double chosen, double file) { return std::fabs(chosen / file - 1) < 1e-9; }

// The stages with `choice` as their new parts; a value equal to the file's
// is the file's, to the bit.
void SetChoice(BlockChange& change, const std::vector<StageChoice>& choice) {
  for (std::size_t s = 0; s < change.stages.size(); ++s) {
    StageChange& stage = change.stages[s];
    stage.chosen = choice[s];
    for (ChangedPart& part : stage.parts) {
      const double value = RoleValue(stage.chosen.values, part.role);
      part.new_value = SamePart(value, part.old_value) ? part.old_value : value;
    }
    SallenKeyValues& v = stage.chosen.values;
    for (const ChangedPart& part : stage.parts) *RoleSlot(v, part.role) = part.new_value;
    stage.balance_ratio = BalanceRatio(v, stage.old_values, stage.roles.high_pass, stage.balanced);
  }
}

// The file's parts stay: they are what the report shows as the outcome.
void KeepFilesParts(BlockChange& change) {
  for (StageChange& stage : change.stages) {
    stage.chosen = StageChoice{};
    stage.chosen.values = stage.old_values;
    stage.chosen.fidelity = stage.old_fidelity;
    stage.balance_ratio = stage.old_balance_ratio;
    for (ChangedPart& part : stage.parts) part.new_value = part.old_value;
  }
  change.after = change.before;
  change.noise_after_v = change.noise_before_v;
}

// The chosen values as edits of the file's lines: only the parts whose
// value changes.
void AddEdits(const BlockChange& change, std::vector<ValueEdit>& edits) {
  for (const StageChange& stage : change.stages)
    for (const ChangedPart& part : stage.parts)
      if (part.new_value != part.old_value)
        edits.push_back({part.line, ChosenOfRole(stage.chosen, part.role).text});
}

std::string CommentLine(const OptimizeResult& result) {
  std::string names;
  for (const BlockChange& block : result.blocks)
    if (block.changed()) names += (names.empty() ? "" : ", ") + block.name;
  std::string what = names.empty() ? "no block re-chosen (no significant gain)"
                                   : "standard parts of " + names + " re-chosen";
  const std::string objective =
      result.mask ? "the mask fp=" + ShortText(result.mask->requirement.fp) +
                        " ap=" + ShortText(result.mask->requirement.ap) +
                        " fs=" + ShortText(result.mask->requirement.fs) +
                        " as=" + ShortText(result.mask->requirement.as) +
                        (result.mask->requirement.has_gain
                             ? " gain=" + ShortText(result.mask->requirement.gain_db)
                             : std::string())
                  : std::string("the STAT window");
  return "* morvane-sim --optimize: " + what + " for " + objective + ", seed " +
         std::to_string(result.seed) + ", " + std::to_string(result.trials) + " trials";
}

// What every part of the written file must read back as: the file's
// values, with the new parts of `changes`.
std::vector<std::vector<double>> ExpectedValues(const CircuitFile& file,
                                                const std::vector<const BlockChange*>& changes) {
  std::vector<std::vector<double>> expected;
  for (const Block& block : file.blocks) {
    expected.emplace_back();
    for (const Part& part : block.parts) expected.back().push_back(part.value);
  }
  for (const BlockChange* change : changes)
    for (const StageChange& stage : change->stages)
      for (const ChangedPart& part : stage.parts)
        expected[change->index][static_cast<std::size_t>(part.part)] = part.new_value;
  return expected;
}

// The file rewritten with the new parts of `changes`, checked as read back.
struct Written {
  std::string text;
  CircuitFile file;
};

Written WriteChanges(const std::string& text, const CircuitFile& file,
                     const std::vector<const BlockChange*>& changes, const std::string& comment,
                     const std::string& output, const OptimizeOptions& options) {
  std::vector<ValueEdit> edits;
  for (const BlockChange* change : changes) AddEdits(*change, edits);
  Written written;
  written.text = RewriteCircuit(text, edits, comment);
  written.file = ReadBack(written.text, output, ExpectedValues(file, changes));
  ApplyOpAmpDefaults(written.file, options.gbw, options.cin);
  ApplyOpAmpLimits(written.file, options.limits);
  return written;
}

// Every block other than the exact one whose parts carry a tolerance tag,
// with the series and the bound that go with its tag; a block whose tags
// cannot be chosen for is kept, with the reason.
std::vector<BlockChange> TaggedBlocks(const CircuitFile& file, const OptimizeOptions& options) {
  std::vector<BlockChange> blocks;
  const std::vector<double> sweep = AllPoints(file.sweep);
  for (std::size_t b = 0; b < file.blocks.size(); ++b) {
    if (b == ExactBlockIndex(file) || !AnyTag(file.blocks[b])) continue;
    BlockChange change;
    change.name = file.blocks[b].name;
    change.index = b;
    try {
      change.tolerance = BlockTolerance(file.blocks[b], file.name);
      if (!ResistorSeriesFor(change.tolerance, change.series))
        throw CircuitError(
            file.name, file.blocks[b].line,
            "block " + change.name + " is tagged " + ShortText(change.tolerance * 100, 4) +
                " %: standard values are chosen for 5 % (E24) and 1 % (E96) parts only");
    } catch (const CircuitError& error) {
      change.outcome = BlockOutcome::kNotChosen;
      change.reason = error.located();
    }
    const double relative = options.stage_error > 0 ? options.stage_error : change.tolerance;
    change.bound = {relative, SweepBoundDb(relative), sweep};
    blocks.push_back(change);
  }
  return blocks;
}

// The band the noise is weighed over: the one asked for, else the sweep.
NoiseBand NoiseBandOf(const OptimizeOptions& options, const std::vector<double>& sweep) {
  const NoiseBand& asked = options.analysis.noise_band;
  return asked.high_hz > 0 ? asked : NoiseBand{sweep.front(), sweep.back()};
}

// The block's RMS output noise with `stages` as its stages' parts (the
// file's parts elsewhere), by the model the report studies: its op-amps'
// en and in where known, else its resistors alone.
class BlockNoise {
 public:
  BlockNoise(const CircuitFile& file, const BlockChange& change, const OptimizeOptions& options)
      : change_(change),
        model_(BuildBlockModel(file.blocks[change.index], file.name, options.analysis.surroundings)),
        band_(NoiseBandOf(options, change.bound.sweep)),
        temperature_k_(options.analysis.temperature_k) {}
  double Of(const std::vector<StageChoice>& stages) const {
    std::vector<double> values = model_.nominal;
    for (std::size_t s = 0; s < stages.size(); ++s)
      for (const ChangedPart& part : change_.stages[s].parts)
        values[static_cast<std::size_t>(part.part)] = RoleValue(stages[s].values, part.role);
    return RmsOutputNoise(model_, values, band_, temperature_k_);
  }
  double OfFilesParts() const { return RmsOutputNoise(model_, model_.nominal, band_, temperature_k_); }
  bool opamp_noise() const { return NoiseSources(model_, temperature_k_).opamp_noise(); }

 private:
  const BlockChange& change_;
  BlockModel model_;
  NoiseBand band_;
  double temperature_k_;
};

double RiseDb(double noise, double reference) { return 20 * std::log10(noise / reference); }

// The block's stages, the file's parts judged against the exact ones, and
// the search's choice; a block that cannot be chosen for is kept, with
// the reason.
void ChooseFor(const CircuitFile& file, const ExactBlock& exact, const OptimizeOptions& options,
               const StandardValues& capacitors, BlockChange& change) {
  const Block& block = file.blocks[change.index];
  std::vector<StageRoles> roles;
  std::vector<StageTarget> targets;
  try {
    roles = RecogniseStages(block, file.name);
    targets = AimsOf(exact, block, roles, change.before.blocks[change.before.exact], file.name);
  } catch (const CircuitError& error) {
    change.outcome = BlockOutcome::kNotChosen;
    change.reason = error.located();
    return;
  }
  const bool balanced = BalancesInputs(exact);
  const std::vector<std::string> designators = Designators(block);
  std::vector<double> values;
  for (const Part& part : block.parts) values.push_back(part.value);
  for (std::size_t s = 0; s < roles.size(); ++s) {
    StageChange stage;
    stage.roles = roles[s];
    stage.old_values = ValuesOf(roles[s], values);
    stage.old_fidelity = JudgeStage(stage.old_values, targets[s], change.bound);
    stage.balanced = balanced && !roles[s].unity();
    stage.old_balance_ratio =
        BalanceRatio(stage.old_values, stage.old_values, roles[s].high_pass, balanced);
    stage.parts = PartsOf(block, roles[s], designators);
    change.file_faithful = change.file_faithful && stage.old_fidelity.faithful();
    change.stages.push_back(stage);
  }
  const StandardValues resistors(change.series, false);
  BlockSearch search = SearchFor(file, block, change, options, balanced, resistors, capacitors,
                                 change.before.mask);
  search.seed = options.analysis.monte_carlo.seed + kSearchSeedOffset;
  search.trials = kSearchTrials;
  // No choice may be louder than the file's parts by more than the margin.
  const BlockNoise noise(file, change, options);
  change.noise_before_v = noise.OfFilesParts();
  change.opamp_noise = noise.opamp_noise();
  if (std::isfinite(change.noise_before_v) && change.noise_before_v > 0) {
    search.noise_margin_db = options.noise_margin_db;
    search.noise_rise_db = [&](const std::vector<StageChoice>& stages) {
      return RiseDb(noise.Of(stages), change.noise_before_v);
    };
  }
  change.search = ChooseBlockParts(block, roles, targets, search);
  if (!change.search.found && change.search.noise_limited) {
    // The usual choices are all too loud: the quietest faithful ones may
    // not be, and where none is, the margin they need is the least.
    search.stage.quiet = true;
    BlockChoice quiet = ChooseBlockParts(block, roles, targets, search);
    if (quiet.found || !(quiet.relaxed_margin_db >= change.search.relaxed_margin_db))
      change.search = std::move(quiet);
  }
  if (!change.search.found && change.search.noise_limited) {
    change.outcome = BlockOutcome::kNoChoice;
    change.reason = "no combination of the faithful choices counted keeps the RMS output noise within " +
                    ShortText(options.noise_margin_db, 3) + " dB of the file's parts'";
    KeepFilesParts(change);
    return;
  }
  if (!change.search.found) {
    const std::size_t s = change.search.missing_stage;
    change.outcome = BlockOutcome::kNoChoice;
    change.reason = change.search.miss.why;
    change.relaxations = Relaxations(roles[s], change.stages[s].old_values, targets[s],
                                     search.stage, change.search.miss);
    KeepFilesParts(change);
    return;
  }
  SetChoice(change, change.search.stages);
  change.noise_after_v = noise.Of(change.search.stages);
}

// The choice against the file's parts on the check's trials, and what
// becomes of the block.
void Decide(BlockChange& change) {
  change.test = ComparePaired(ObjectivePasses(change.before, change.index),
                              ObjectivePasses(change.after, change.index));
  change.tested = ObjectiveYield(change.after, change.index);
  change.tested_noise_v = change.noise_after_v;
  change.tested_diff_exact_db = change.after.blocks[change.index].diff_exact_db;
  for (StageChange& stage : change.stages)
    for (ChangedPart& part : stage.parts) part.tested_value = part.new_value;
  if (change.test.SecondBetter())
    change.outcome = BlockOutcome::kRechosen;
  else if (!change.file_faithful && !change.test.FirstBetter())
    change.outcome = BlockOutcome::kRepaired;
  else
    change.outcome = change.file_faithful ? BlockOutcome::kNoGain : BlockOutcome::kUnfaithfulKept;
}

// The check of every choice on the file's own trials, and what becomes of
// each block.
void CheckChoices(const std::string& text, const CircuitFile& file, const OptimizeOptions& options,
                  const std::string& output, StepProgress& steps,
                  std::vector<BlockChange>& blocks) {
  std::vector<const BlockChange*> chosen;
  for (const BlockChange& change : blocks)
    if (change.studied_after()) chosen.push_back(&change);
  const Written tentative = WriteChanges(text, file, chosen, "*", output, options);
  for (BlockChange& change : blocks) {
    if (!change.studied_after()) {
      steps.Finish();
      continue;
    }
    change.after = StudyWithCheckOn(tentative.file, change, options.analysis, steps.ForStep());
    steps.Finish();
    Decide(change);
    // The file's parts are not faithful and the nearest choice passed fewer
    // of the check's trials beyond chance: the one that passed the most in
    // the search may not, and either repairs them.
    if (change.outcome == BlockOutcome::kUnfaithfulKept && !change.search.best_stages.empty()) {
      BlockChange other = change;
      SetChoice(other, change.search.best_stages);
      other.search.search_passed = other.search.best_passed;
      other.noise_after_v = BlockNoise(file, other, options).Of(change.search.best_stages);
      if (std::isfinite(other.noise_after_v) && std::isfinite(other.noise_before_v))
        other.search.noise_rise_db = RiseDb(other.noise_after_v, other.noise_before_v);
      const Written alone = WriteChanges(text, file, {&other}, "*", output, options);
      other.after = StudyWithCheckOn(alone.file, other, options.analysis, nullptr);
      Decide(other);
      if (other.changed()) change = std::move(other);
    }
    if (!change.changed()) KeepFilesParts(change);
  }
}

// The written file's unstable blocks, from the studies already made: a
// changed block's from the study of its choice, any other's from the
// studies of the file's parts.
std::vector<std::string> UnstableBlocks(const OptimizeResult& result) {
  const Analysis& any = result.blocks.front().before;
  std::vector<std::string> unstable;
  for (std::size_t b = 0; b < any.blocks.size(); ++b) {
    bool is_unstable = any.blocks[b].unstable;
    for (const BlockChange& change : result.blocks)
      if (change.index == b && change.changed()) is_unstable = change.after.blocks[b].unstable;
    if (is_unstable) unstable.push_back(any.blocks[b].name);
  }
  return unstable;
}

// The longest step window of the written file's blocks, from the same
// studies, for its netlist's transient.
double StepWindow(const OptimizeResult& result) {
  const Analysis& any = result.blocks.front().before;
  double window = 0;
  for (std::size_t b = 0; b < any.blocks.size(); ++b) {
    const StepResponse* step = &any.blocks[b].step;
    for (const BlockChange& change : result.blocks)
      if (change.index == b && change.changed()) step = &change.after.blocks[b].step;
    if (step->computed) window = std::max(window, step->window_s);
  }
  return window;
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
  const std::string output = options.output.empty() ? "the written file" : options.output;
  OptimizeResult result;
  result.input = name;
  result.seed = options.analysis.monte_carlo.seed;
  result.trials = options.analysis.monte_carlo.trials;
  result.search_seed = result.seed + kSearchSeedOffset;
  result.search_trials = kSearchTrials;
  result.keep_capacitors = options.keep_capacitors;
  result.bias_balance = options.bias_balance;
  result.ranges = options.ranges;

  result.blocks = TaggedBlocks(file, options);
  if (result.blocks.empty())
    throw CircuitError(
        name, 0, "no block with tolerance-tagged parts (#UD 5%# or #UD 1%#): nothing to choose");
  const ExactBlock exact(file.blocks[ExactBlockIndex(file)], name);
  const StandardValues capacitors(SeriesName::E12, true);

  // Progress in trials: each study counts its check's trials, each search
  // as many, so the line moves evenly through the run.
  StepProgress steps(3 * static_cast<std::int64_t>(result.blocks.size()), result.trials, progress);
  for (BlockChange& change : result.blocks) {
    change.before = StudyWithCheckOn(file, change, options.analysis, steps.ForStep());
    change.after = change.before;
    steps.Finish();
    if (change.outcome != BlockOutcome::kNotChosen)
      ChooseFor(file, exact, options, capacitors, change);
    steps.Finish();
  }

  CheckChoices(text, file, options, output, steps, result.blocks);
  for (BlockChange& change : result.blocks) {
    change.yield_before = ObjectiveYield(change.before, change.index);
    change.yield_after = ObjectiveYield(change.after, change.index);
    change.parts = PartsOfObjective(change.before, change.index);
  }
  result.mask = result.blocks.front().before.mask;
  result.noise_margin_db = options.noise_margin_db;
  result.noise_band = NoiseBandOf(options, AllPoints(file.sweep));
  result.temperature_k = options.analysis.temperature_k;
  std::vector<const BlockChange*> changed;
  for (const BlockChange& change : result.blocks)
    if (change.changed()) changed.push_back(&change);
  result.comment = CommentLine(result);
  const Written final = WriteChanges(text, file, changed, result.comment, output, options);
  result.text = final.text;
  result.parts = PartsList(final.file);
  result.unstable = UnstableBlocks(result);
  result.step_window_s = StepWindow(result);
  return result;
}

}  // namespace morvane::sim
