// The faithful choices for one stage: standard values that realise the exact
// stage's f0, Q and gain within a bound, each with a first estimate of how
// far its gain strays at the check's frequencies under its tolerances.
#pragma once

#include <string>
#include <vector>

#include "sim/choose/series_values.h"
#include "sim/read/run_defaults.h"
#include "sim/solve/sallen_key.h"

namespace morvane::sim {

// What the exact block's stage does, as the simulator measures it.
struct StageTarget {
  double f0 = 0, q = 0, gain = 1;
  bool high_pass = false;
};

// The standard values of one block and the rules of the choice.
struct StageSearch {
  const StandardValues* resistors = nullptr;
  const StandardValues* capacitors = nullptr;  // E12
  PartRanges ranges;
  bool keep_capacitors = false;
  double bound = 0;                 // largest relative error of f0, Q and gain
  bool balance_inputs = true;       // R3 || R4 near the resistance at the + input
  std::vector<double> frequencies;  // of the check's windows, Hz
  std::vector<double> sweep;        // the file's sweep, Hz
  double sweep_bound_db = 0;        // largest |gain - exact stage's| anywhere in the sweep
  double resistor_tolerance = 0;    // drawn half-widths, relative
  double capacitor_tolerance = 0;
};

struct StageChoice {
  StandardValue r1, r2, r3, r4, c1, c2;  // r3, r4 empty for a unity-gain stage
  SallenKeyValues values;
  double f0_error = 0, q_error = 0, gain_error = 0;  // relative, nominal
  double score = 0;     // squared dB error at the check's frequencies plus its expected spread
  double sweep_db = 0;  // largest |gain - exact stage's| over the sweep, nominal
  bool in_range = true;
  std::string Key() const;  // the written values, one text
};

// The closest a stage came when nothing was faithful and in range.
struct StageMiss {
  bool found = false;
  StageChoice nearest;
  std::string why;
};

// The faithful, in-range choices, best score first, at most `keep` of
// them; none (and `miss` filled) when the stage has no choice in range.
// Faithful: f0, Q and gain within `bound` of the target, and the gain
// within `sweep_bound_db` of the target's at every point of the sweep.
std::vector<StageChoice> StageCandidates(const StageRoles& roles,
                                         const SallenKeyValues& file_values,
                                         const StageTarget& target, const StageSearch& search,
                                         int keep, StageMiss& miss);

}  // namespace morvane::sim
