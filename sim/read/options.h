// The command line of morvane-sim.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/read/mask_words.h"

#include "sim/read/run_defaults.h"
#include "sim/read/solve_mode.h"
#include "sim/read/sweep_points.h"

namespace morvane::sim {

struct Options {
  std::string input;  // "-" for standard input
  int trials = kDefaultTrials;
  std::uint64_t seed = kDefaultSeed;
  bool resistors_only = false;
  // The tolerances the parts are bought with, as fractions, over the file's
  // tags in every tagged block (--res-tolerance, --cap-tolerance); below 0:
  // as tagged.
  double resistor_tolerance = -1, capacitor_tolerance = -1;
  bool normal = false;  // --distribution normal; else uniform
  std::optional<MaskRequirement> mask;  // --mask: each block and its yield judged against it
  // --plan: the order and Fc a mask needs, with no circuit file
  std::optional<MaskRequirement> plan;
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
  double noise_margin_db = kDefaultNoiseMarginDb;  // --noise-margin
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
  // The netlist's op-amps: a maker's subcircuit, LIB:NAME (its supplies
  // --rails, else 15 V).
  std::string spice_opamp;
  // Noise and the op-amps' limits.
  double temperature_k = kDefaultTemperatureK;  // of every resistor's thermal noise
  double en = 0, in = 0;      // V/sqrt(Hz), A/sqrt(Hz), for op-amps without EN=, IN=
  double noise_low_hz = 0, noise_high_hz = 0;  // --noise-band; 0: the sweep
  double signal_v = 0;        // RMS of the input sine; 0: none
  // The op-amps' rails, each side: the output swing a signal is judged
  // against, and the supplies of the netlist's maker's op-amp; 0: not given.
  double rails_v = 0;
  double slew_v_per_s = 0;    // for op-amps without SR= (given in V/us)
  double rout = 0;            // ohms, for op-amps whose R2= is 0
  // Values that read but are unlikely ("--cin 5" is 5 F), to be said on
  // standard error; the run goes on with them.
  std::vector<std::string> warnings;
};

// Reads the arguments after the program name. Throws OptionsError for an
// unknown option or a bad value.
Options ParseOptions(const std::vector<std::string>& arguments);

// The --help text: usage, options and the circuit model.
const char* HelpText();

}  // namespace morvane::sim
