// Everything morvane-sim reports about a circuit file, computed once and
// then written as text, JSON, CSV, SVG or a SPICE netlist.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "sim/read/circuit.h"
#include "sim/read/run_defaults.h"
#include "sim/solve/block_model.h"
#include "sim/solve/dominant_pair.h"
#include "sim/solve/stage_fit.h"
#include "sim/study/block_noise.h"
#include "sim/study/gain_sensitivity.h"
#include "sim/study/gbw_need.h"
#include "sim/study/mask_check.h"
#include "sim/study/parts_bought.h"
#include "sim/study/headroom.h"
#include "sim/study/stage_sensitivity.h"
#include "sim/study/step_response.h"
#include "sim/study/stop_band_floor.h"
#include "sim/trials/monte_carlo.h"
#include "sim/trials/spread_figures.h"

namespace morvane::sim {

struct AnalysisOptions {
  MonteCarloOptions monte_carlo;
  bool plot = false;      // work out the plot's curves
  bool group_delay = false;  // the exact block's group delay over the sweep, for the CSV
  int spread_trials = 0;  // of the plotted spread; 0: none
  SolveMode mode = SolveMode::kSections;
  // For the blocks and the yield run (monte_carlo.threads is not used);
  // 0: the machine's cores. The report is the same for any number.
  int threads = 0;
  Surroundings surroundings;       // source and load around every block
  double gbw_error_db = 0;         // > 0: find the GBW each stage and block needs, to this error
  int percentile_trials = 0;       // > 0: the spread of the STAT block over that many trials
  bool stage_sensitivity = false;  // each stage's f0, Q and gain against each of its parts
  std::optional<MaskRequirement> mask;  // each block, and the yield of each tagged one, against it
  // The one block whose mask yield is counted (the optimizer's, block by
  // block); none: every tagged block's.
  std::optional<std::size_t> mask_yield_block;
  double temperature_k = kDefaultTemperatureK;  // of every resistor's thermal noise
  NoiseBand noise_band;  // of the RMS noise; high_hz 0: the sweep
  // > 0: every stage's headroom judged for an input sine of this RMS, against
  // rails_v each side (0: not given) and each op-amp's slew rate.
  double signal_v = 0, rails_v = 0;
};

struct StageResult {
  std::string title;
  SecondOrder fit;
  std::string note;       // why there is no fit
  bool compared = false;  // errors against the exact block's stage are known
  double f0_error = 0, q_error = 0, gain_error = 0;  // relative
  double gbw = 0;                                    // Hz: 100 x |Q| x f0 x |gain|
  // Against the Butterworth target (f0 = Fc, Q of the matching factor), when
  // the header is complete and the stages match its count.
  bool targeted = false;
  double target_q = 0, f0_target_error = 0, q_target_error = 0;  // relative
  double q_sensitivity_to_gain =
      NAN;                         // d ln Q / d ln K through the gain-setting resistor; NaN none
  std::vector<std::string> flags;  // impractical parts and a touchy Q, in words
  std::vector<PartFigures> sensitivities;  // when asked for: per part, d ln f0, Q, gain / d ln x
  // With real op-amps (a pole, input capacitance or output resistance) the
  // stage is more than second order: `fit` and what follows from it are then
  // the stage's with the file's flat-gain op-amp, and with_opamp the
  // dominant pair of its natural frequencies as modelled.
  bool flat_opamp_figures = false;
  std::optional<NaturalPair> with_opamp;
  StageHeadroom headroom;  // its op-amp's output over the sweep
};

struct BlockResult {
  std::string name;
  bool unstable = false;
  double passband_db = 0;
  std::vector<double> extra_db;  // at each extra FREQ point, in file order
  double cutoff_hz = 0;          // NaN when the gain never crosses -3 dB
  // Pass band minus the gain at 2 and 10 x Fc (low-pass) or Fc / 2 and / 10.
  double stop_near_db = NAN, stop_far_db = NAN;
  double diff_exact_db = 0;  // largest |gain - exact gain| over the sweep
  double diff_ideal_db = 0;  // NaN without a complete header
  std::vector<StageResult> stages;
  std::vector<double> gain_db, phase_deg;  // at Analysis::frequencies
  std::vector<double> group_delay_s;       // exact block only, when asked for
  double residual = 0;                     // worst relative residual of the sweep
  bool solved_stage_by_stage = false;      // by its sections, not as one system
  bool opamp_poles = false;                // an op-amp of the block has a gain-bandwidth
  double upper_edge_hz = NAN;  // high-pass with op-amp poles: -3 dB above the pass band; NaN none
  std::optional<GbwNeed> gbw_need;  // when asked for
  std::optional<BlockMaskResult> mask;  // against the mask, when one is given
  // Per part of the block, by index: its designator ("R1.3", "U2"), or ""
  // where it has none (Designators).
  std::vector<std::string> designators;
  StepResponse step;  // to a 1 V step at the input; not computed for an unstable block
  std::optional<NoiseFigures> noise;  // none for an unstable block
  // A low-pass whose op-amps have an output resistance: where its stop band
  // stops falling.
  std::optional<StopBandFloor> stop_band_floor;
};

struct WindowResult {
  Window window;
  double gain_db = 0;
  bool pass = false;
};

struct StatResult {
  std::string block;
  std::vector<WindowResult> nominal;
  bool pass = false;  // every window met and the block stable
  bool unstable = false;
  YieldResult yield;
  PartsBought parts;  // what the trials assume of the block's parts
  // The same trials with the capacitors bought at 5 %, where the block's are
  // tagged 1 %: precision parts, which few boards are built with.
  std::optional<YieldResult> five_percent_capacitors;
  // The gain at the first window's frequency over the yield's own trials:
  // its percentiles in dB (NaN without a stable trial), and how many trials
  // were stable and so have one.
  Percentiles trial_gain_db;
  int stable_trials = 0;
  std::vector<std::pair<std::string, bool>> other_blocks;  // nominal pass of the other blocks
  GainSensitivity sensitivity;  // of the gain at the first window's frequency
};

// The curves the plot draws, at its own resolution whatever the sweep (see
// plot_curves.h).
struct FrequencyRange {
  double low_hz = 0, high_hz = 0;
};

struct PlotCurves {
  FrequencyRange sweep, detail;
  std::vector<double> hz;                     // log-spaced over both ranges
  std::vector<std::vector<double>> block_db;  // per block; empty for an unstable one
  std::vector<std::vector<double>> noise_v_per_rthz;  // per block, the output's; empty when unstable
  bool opamp_noise = false;                           // an op-amp's en or in is in them
  std::vector<double> ideal_db;               // empty without a complete header
  // The exact block's; empty when it is unstable.
  std::vector<double> exact_phase_deg, exact_group_delay_s;
  std::optional<Spread> spread;  // of the STAT block, with `spread_trials` trials
  // The gain of each of the spread's stable trials at the first STAT window's
  // frequency, stat_hz.
  double stat_hz = 0;
  std::vector<double> stat_gain_db;
  // Each stable block's step response over one window, the longest of
  // theirs: the output at each of step_time_s; empty for an unstable block.
  std::vector<double> step_time_s;
  std::vector<std::vector<double>> step_output;
};

struct Analysis {
  std::string file;
  DesignHeader header;
  char kind = 'L';          // from the header, else from the exact block's first stage
  double reference_hz = 0;  // header Fc, else the first stage's f0
  std::vector<double> frequencies;
  std::vector<double> extra_frequencies;
  bool has_ideal = false;
  std::vector<double> ideal_db, ideal_phase_deg;
  std::size_t exact = 0;  // index of the exact block (FILT, else the first)
  std::vector<BlockResult> blocks;
  std::optional<StatResult> stat;
  std::optional<PlotCurves> plot;
  std::size_t stat_block = 0;
  MonteCarloOptions monte_carlo;
  double gbw_error_db = 0;  // > 0 when the GBW need was asked for
  bool stage_sensitivity = false;
  std::optional<SpreadFigures> spread_figures;  // percentiles of the STAT block, when asked for
  std::optional<JudgedMask> mask;               // where the mask was judged, when one is given
  double temperature_k = kDefaultTemperatureK;
  NoiseBand noise_band;  // as asked; high_hz 0: the sweep
  double signal_v = 0, rails_v = 0;
};

// The study of a circuit file: each block's model, each block studied (side
// by side with the STAT block's yield run), the blocks compared, the STAT
// check, and the mask when one is given. Throws CircuitError when a block
// cannot be built or solved, OptionsError for a mask of the other kind than
// the design.
// `progress` sees the Monte Carlo runs.
Analysis Analyze(const CircuitFile& file, const AnalysisOptions& options, const Progress& progress);

// The longest window of the blocks' step responses, over which the plot and
// the netlist's transient show them all; 0 when none was computed.
double LongestStepWindow(const Analysis& analysis);

}  // namespace morvane::sim
