// The faithful choices for one stage: standard values that realise the exact
// stage's f0, Q and gain within a bound, with the parts a designer would
// build (resistors and capacitors in their ranges, capacitors above the
// preferred ceiling only where smaller ones cannot do, R3 || R4 balanced
// against the + input), each with a first estimate of how far its gain
// strays at the check's frequencies under its tolerances.
#pragma once

#include <string>
#include <vector>

#include "sim/choose/series_values.h"
#include "sim/choose/stage_fidelity.h"
#include "sim/read/run_defaults.h"
#include "sim/solve/sallen_key.h"

namespace morvane::sim {

// The standard values of one block and the rules of the choice.
struct StageSearch {
  const StandardValues* resistors = nullptr;
  const StandardValues* capacitors = nullptr;  // E12
  PartRanges ranges;
  bool keep_capacitors = false;
  FidelityBound bound;
  // Where the exact stage has R3 || R4 equal to the + input's resistance
  // (R1 + R2 for a low-pass, R1 for a high-pass), the chosen pair stays
  // within this factor of it; 0: no limit, the pair nearest it.
  double balance = 0;
  bool balance_inputs = true;       // the exact stage balances its inputs
  std::vector<double> frequencies;  // of the check's windows, Hz
  std::vector<double> fidelity_hz;  // a few hundred of the sweep's points, for ranking
  double resistor_tolerance = 0;    // drawn half-widths, relative
  double capacitor_tolerance = 0;
  // The variance of a part's relative deviation per tolerance squared, for
  // parts not spread uniformly (about 0.108 for the maker's cut normal);
  // 0: uniform, 1/3.
  double shape_variance = 0;
  // Keep the quietest faithful choices, by the resistance the op-amp's
  // + input and feedback present times the stage's gain squared, rather
  // than the best by score: for a block whose usual choices are all
  // louder than the noise margin allows.
  bool quiet = false;
};

struct StageChoice {
  StandardValue r1, r2, r3, r4, c1, c2;  // r3, r4 empty for a unity-gain stage
  SallenKeyValues values;
  StageFidelity fidelity;    // nominal, against the exact stage
  double score = 0;          // squared dB error at the check's frequencies plus its expected spread
  double impedance = 0;      // |log10| of sqrt(R1 R2) over the exact stage's
  double balance_ratio = 0;  // R3 || R4 over what it is matched to; 0 at unity gain
  std::vector<double> deviation_db;  // gain less the exact stage's at StageSearch::fidelity_hz
  bool in_range = true;
  std::string Key() const;  // the written values, one text
};

// The closest a stage came when nothing was faithful and in range.
struct StageMiss {
  bool found = false;
  StageChoice nearest;
  std::string why;
};

// The faithful choices within the rules, at most `keep` of them: the best
// by score, and among them some of the nearest the exact stage (over the
// sweep, then in impedance level, then in balance). None, with `miss` filled
// in, when the stage has no choice within the rules.
std::vector<StageChoice> StageCandidates(const StageRoles& roles,
                                         const SallenKeyValues& file_values,
                                         const StageTarget& target, const StageSearch& search,
                                         int keep, StageMiss& miss);

}  // namespace morvane::sim
