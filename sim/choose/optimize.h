// --optimize: new standard parts for every block whose parts carry a
// tolerance tag, chosen for the yield of the file's STAT window while each
// stage keeps the exact block's f0, Q and gain; the circuit file with them,
// and the study of each block before and after on the same trials.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/choose/part_search.h"
#include "sim/choose/series_values.h"
#include "sim/choose/stage_candidates.h"
#include "sim/solve/sallen_key.h"
#include "sim/study/analysis.h"

namespace morvane::sim {

struct OptimizeOptions {
  AnalysisOptions analysis;  // the check's trials, seed, what is varied, threads
  PartRanges ranges;
  bool keep_capacitors = false;
  // Largest relative f0, Q and gain error per stage; 0: the block's
  // tolerance. The sweep bound follows it: 20 log10(1 + bound) dB.
  double stage_error = 0;
  double gbw = 0, cin = 0;  // op-amp defaults for op-amps the file leaves ideal (--gbw, --cin)
  OpAmpLimits limits;       // and their noise, slew rate and output resistance (--en, --in, --rout)
};

// One stage of a re-chosen block: the file's parts and the chosen ones.
struct StageChange {
  StageRoles roles;
  SallenKeyValues old_values;
  std::vector<std::string> old_text;  // as written: R1 R2 C1 C2 R3 R4 (R3, R4 empty at unity gain)
  StageChoice chosen;
  bool balanced = false;     // the exact stage has R3 || R4 equal to the + input's resistance
  double balance_ratio = 0;  // chosen R3 || R4 over that resistance (or over the file's R3 || R4)
};

struct BlockChange {
  std::string name;
  std::size_t index = 0;  // in the file's blocks
  SeriesName series = SeriesName::E24;
  double tolerance = 0;
  double bound = 0;  // largest relative f0, Q and gain error allowed per stage
  std::vector<StageChange> stages;
  BlockChoice search;
  bool rechosen = true;  // false: the file's parts did as well on the check's trials, so they stay
  Analysis before, after;  // the file studied with this block as the STAT block
};

// One line of the parts list.
struct PartRow {
  std::string block, stage, designator, value, unit, series,
      tolerance;  // value as written; tolerance "5 %" or ""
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
  PartRanges ranges;
  std::vector<PartRow> parts;  // of every block of the written file
};

// Throws CircuitError when the file has no tagged block or no STAT window,
// when a tagged block's stages are not the designer's, or when a stage has
// no choice in range. `progress` counts in trials: a search and two
// studies per block, each as many as the check's trials.
OptimizeResult Optimize(const std::string& text, const std::string& name,
                        const OptimizeOptions& options, const Progress& progress);

}  // namespace morvane::sim
