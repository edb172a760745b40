// The command line of morvane-sim.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/read/run_defaults.h"
#include "sim/read/solve_mode.h"
#include "sim/read/sweep_points.h"

namespace morvane::sim {

struct Options {
  std::string input;  // "-" for standard input
  int trials = kDefaultTrials;
  std::uint64_t seed = kDefaultSeed;
  bool resistors_only = false;
  int spread_trials = 1000;
  std::string csv, svg, spice;
  std::string schematic, html;  // the circuit drawn; one page of the whole report
  bool json = false;
  bool check = false;
  bool help = false;
  bool version = false;
  SolveMode mode = SolveMode::kSections;
  int threads = 0;     // 0: the machine's cores
  SweepRequest sweep;  // --from, --to, --points over the file's ESTP
  // --optimize OUT.CKT: standard parts re-chosen, within `ranges` (--r-min,
  // --r-max, --c-min, --c-max).
  std::string optimize, bom;
  bool keep_capacitors = false;
  double stage_error = 0;  // --stage-error, as a fraction; 0: each block's tolerance
  double bias_balance = kDefaultBiasBalance;  // --bias-balance; 0: no limit
  bool bias_balance_set = false;
  PartRanges ranges;
  // The op-amps as they are, and what surrounds each block; 0 means the
  // file's own model.
  double gbw = 0;             // Hz, for op-amps without GBW=
  double cin = 0;             // F, for op-amps without CIN=
  double source_ohms = 0;     // in series with the input source
  double load_ohms = 0;       // from each block's output to ground
  bool gbw_need = false;      // find the GBW each stage and block needs
  double gbw_error_db = 0.1;  // how far from the flat-gain response it may stray
  bool percentiles = false;   // the STAT block's spread over --spread-trials trials
  bool sensitivity = false;   // each stage's f0, Q and gain against each part
  // The netlist's op-amps: a maker's subcircuit, LIB:NAME, and its supplies
  // (V each side; 0: the default, 15).
  std::string spice_opamp;
  double rails = 0;
};

// Reads the arguments after the program name. Throws OptionsError for an
// unknown option or a bad value.
Options ParseOptions(const std::vector<std::string>& arguments);

// The --help text: usage, options and the circuit model.
const char* HelpText();

}  // namespace morvane::sim
