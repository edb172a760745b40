// The Butterworth filter a mask needs, for morvane to design: the least
// order (even, since morvane builds second-order stages), the range of Fc
// that meets both edges with ideal parts, the Fc that balances the two
// margins in dB so the parts' tolerances have room on both sides, and the
// answers to give morvane.
#pragma once

#include <string>

#include "sim/read/mask_words.h"

namespace morvane::sim {

// morvane builds one to four second-order stages.
inline constexpr int kMostStages = 4;

// A Butterworth design of one order against the mask.
struct PlannedDesign {
  int order = 0, stages = 0;
  // With ideal parts, Fc from fc_pass_hz meets the pass-band edge and up to
  // fc_stop_hz the stop-band edge (the other way round for a high-pass);
  // when the two cross, no Fc meets both.
  double fc_pass_hz = 0, fc_stop_hz = 0;
  double balanced_fc_hz = 0;                      // where the two margins are equal
  double fc_hz = 0;                               // proposed: the balance rounded to few digits
  std::string fc_text;                            // as typed to morvane
  double pass_margin_db = 0, stop_margin_db = 0;  // at fc_hz; negative where an edge is missed
  bool feasible = false;                          // some Fc meets both edges
};

struct FilterPlan {
  MaskRequirement mask;
  double gain_db = 0;       // the mask's gain, 0 dB unless given
  std::string gain_text;    // in V/V, as typed to morvane
  double order_needed = 0;  // log10((10^(as/10) - 1) / (10^(ap/10) - 1)) / (2 log10(fs/fp))
  int least_order = 0;      // the smallest whole order at or above it
  int order = 0;            // the least even order: what morvane builds
  bool odd_would_do() const { return least_order % 2 == 1; }
  bool within_reach = true;  // at most kMostStages stages
  // The design of `order`, or where more stages are needed, the best that
  // kMostStages stages do.
  PlannedDesign design;
  std::string name;     // the circuit file's name to give morvane
  std::string answers;  // the dialogue's answers, one a line
  std::string command;  // the shell line that writes the file
};

// Throws OptionsError ("--plan: ...") for a gain below 1 V/V, the least
// morvane designs.
FilterPlan PlanFilter(const MaskRequirement& mask);

// The attenuation in dB of a Butterworth response of `order` and cut-off
// fc at hz, below its pass band.
double ButterworthLossDb(bool low_pass, int order, double fc, double hz);

}  // namespace morvane::sim
