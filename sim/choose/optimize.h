// --optimize: new standard parts for every block whose parts carry a
// tolerance tag, chosen for the yield of the file's STAT window (or, with a
// mask, against the whole mask) while each stage keeps the exact block's f0,
// Q and gain, with parts a designer would build and no more than a margin
// more noise than the file's; the circuit file with them, and the study of
// each block before and after on the same trials. A block is re-chosen only where that gains
// beyond chance, or where its own parts are not faithful and the choice
// repairs them.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/choose/part_search.h"
#include "sim/choose/parts_list.h"
#include "sim/choose/relaxation.h"
#include "sim/choose/series_values.h"
#include "sim/choose/stage_candidates.h"
#include "sim/solve/sallen_key.h"
#include "sim/study/analysis.h"
#include "sim/trials/paired_test.h"

namespace morvane::sim {

struct OptimizeOptions {
  AnalysisOptions analysis;  // the check's trials, seed, what is varied, threads, surroundings
  PartRanges ranges;
  bool keep_capacitors = false;
  // Largest relative f0, Q and gain error per stage; 0: the block's
  // tolerance. The sweep bound follows it: 20 log10(1 + bound) dB.
  double stage_error = 0;
  double bias_balance = kDefaultBiasBalance;  // 0: no limit
  // How far, in dB, the chosen block's RMS output noise (over
  // analysis.noise_band at analysis.temperature_k) may exceed the file's.
  double noise_margin_db = kDefaultNoiseMarginDb;
  double gbw = 0, cin = 0;  // op-amp defaults for op-amps the file leaves ideal (--gbw, --cin)
  std::string output;       // the written file's name, for what is said about it
  OpAmpLimits limits;       // and their noise, slew rate and output resistance (--en, --in, --rout)
};

// What became of a tagged block.
enum class BlockOutcome {
  kRechosen,        // the choice passes more of the check's trials, beyond chance
  kRepaired,        // the file's parts are not faithful; the choice is, and passes no fewer
                    // trials beyond chance
  kNoGain,          // kept: the choice gains nothing beyond chance
  kUnfaithfulKept,  // kept: the file's parts are not faithful, but the choice passes fewer
                    // trials, beyond chance
  kNoChoice,        // kept: a stage has no faithful choice under the rules
  kNotChosen,       // kept: the block is not one whose parts can be chosen (`reason`)
};

// One part of a stage, as the outputs name it.
struct ChangedPart {
  SallenKeyRole role = SallenKeyRole::kR1;
  int part = -1;           // in the block
  int line = 0;            // in the file read
  std::string designator;  // "R1.3"
  double old_value = 0, new_value = 0;
  double tested_value = 0;  // the choice checked on the check's trials (0: none was)
  bool capacitor = false;
};

// One stage of a tagged block: the file's parts and the chosen ones.
struct StageChange {
  StageRoles roles;
  SallenKeyValues old_values;
  StageFidelity old_fidelity;      // the file's parts against the exact stage
  StageChoice chosen;              // the file's parts again where the block is kept
  std::vector<ChangedPart> parts;  // R1 R2 C1 C2 R3 R4 (R3, R4 absent at unity gain)
  bool balanced = false;           // the exact stage has R3 || R4 equal to the + input's resistance
  double old_balance_ratio = 0, balance_ratio = 0;  // R3 || R4 over what it is matched to
};

struct BlockChange {
  std::string name;
  std::size_t index = 0;  // in the file's blocks
  SeriesName series = SeriesName::E24;
  double tolerance = 0;
  FidelityBound bound;  // f0, Q and gain per stage, and the sweep
  BlockOutcome outcome = BlockOutcome::kNoGain;
  std::string reason;  // kNotChosen: why; kNoChoice: the stage's miss
  std::vector<StageChange> stages;
  BlockChoice search;
  std::vector<Relaxation> relaxations;  // kNoChoice: what relaxing each rule gives the stage
  bool file_faithful = true;            // every stage of the file's parts within the bound
  PairedTest test;  // the file's parts against the choice, on the check's trials
  // The file studied with this block as the STAT block, with its parts and
  // with the outcome's (the file's again where the block is kept).
  Analysis before, after;
  // The choice's yield on the check's trials and its largest |gain - exact|
  // over the sweep, where one was checked: the objective's yield, against
  // the mask where one is given, else in the STAT window.
  std::optional<YieldResult> tested;
  double tested_diff_exact_db = 0;
  // The objective's yield before and after (of the file's parts again where
  // the block is kept), without the trials' verdicts, and what the trials
  // assumed of the parts.
  YieldResult yield_before, yield_after;
  PartsBought parts;
  // RMS output noise over the band, V: of the file's parts, of the outcome's
  // and of the choice tested; NaN where it cannot be worked out.
  double noise_before_v = NAN, noise_after_v = NAN, tested_noise_v = NAN;
  bool opamp_noise = false;  // some op-amp's en or in is in it; else resistors alone
  bool changed() const {
    return outcome == BlockOutcome::kRechosen || outcome == BlockOutcome::kRepaired;
  }
  bool studied_after() const {
    return outcome != BlockOutcome::kNoChoice && outcome != BlockOutcome::kNotChosen;
  }
};

struct OptimizeResult {
  std::string input;
  std::vector<BlockChange> blocks;
  std::string comment;  // the line added to the file
  std::string text;     // the file with the chosen parts
  std::uint64_t seed = 0;
  std::uint64_t search_seed = 0;
  int trials = 0;
  int search_trials = 0;
  bool keep_capacitors = false;
  double bias_balance = 0;
  PartRanges ranges;
  std::optional<JudgedMask> mask;  // the objective, where a mask is given
  double noise_margin_db = 0;
  NoiseBand noise_band;  // the band the noise is weighed over, as used
  double temperature_k = 0;
  std::vector<OrderLine> parts;       // the parts list of the written file
  std::vector<std::string> unstable;  // the written file's blocks that are unstable
  double step_window_s = 0;           // the longest of its blocks' step windows; 0 none
};

// Throws CircuitError when the file has no tagged block, no STAT window or
// an exact block that is not the designer's; a tagged block that cannot be
// chosen is kept and said so. Throws std::logic_error when the written text
// does not read back to the chosen values. `progress` counts in trials: a
// search and two studies per block, each as many as the check's trials.
OptimizeResult Optimize(const std::string& text, const std::string& name,
                        const OptimizeOptions& options, const Progress& progress);

}  // namespace morvane::sim
