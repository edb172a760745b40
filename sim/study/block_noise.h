// The noise at a block's output, of the model the report uses (op-amp poles,
// input capacitance, output resistance, source and load as they are): every
// resistor's thermal noise, 4 k T / R as a current across it, the source's
// resistance and the load among them; and each op-amp's input noise where
// it is given, en in series with its + input and in into each of its two
// inputs, each density with its 1/f corner. An op-amp's own input and
// output resistance carry no noise of their own: its en and in stand for
// all of its noise, as a data sheet gives them.
//
// What each source adds at the output comes from one adjoint solve of the
// block per frequency (BlockSolver::SolveAdjoint), whatever the number of
// sources.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sim/read/circuit.h"

#include "sim/solve/block_model.h"
#include "sim/solve/block_solver.h"

namespace morvane::sim {

inline constexpr double kBoltzmann = 1.380649e-23;  // J/K

enum class NoiseKind {
  kResistor,          // a resistor of the block
  kSourceResistance,  // the source's resistance in series with the input
  kLoadResistance,    // the load on the output
  kOpAmpVoltage,      // an op-amp's en
  kOpAmpCurrent,      // an op-amp's in, into both of its inputs
};

struct NoiseSource {
  NoiseKind kind = NoiseKind::kResistor;
  int part = -1;  // the block's part, the resistor or the OPA; -1 for the source and load
};

// The sources of one model and what each adds to the output's power density.
class NoiseSources {
 public:
  NoiseSources(const BlockModel& model, double temperature_k);

  const std::vector<NoiseSource>& sources() const { return sources_; }
  // Whether any op-amp's en or in is known; without, the noise is the resistors'.
  bool opamp_noise() const { return opamp_noise_; }

  // Each source's power density at the output, V^2/Hz, into `power` (one
  // entry per source), at hz with `values` (indexed like the block's parts),
  // from `solver` just solved there through every section. False when the
  // solve did not leave that possible.
  bool Densities(BlockSolver& solver, double hz, const std::vector<double>& values,
                 std::vector<double>& power) const;

 private:
  struct Term {
    int a = -1, b = -1;   // the nodes a current source lies across (resistor, in)
    int amplifier = -1;   // for en: the controlled source its voltage adds to
    int admittance = -1;  // for a resistor: its admittance, whose value may vary
    double weight = 0;    // en^2, in^2, or 4 k T G (of a resistor at its nominal value)
    double corner = 0;    // Hz, of the 1/f part
  };
  const BlockModel& model_;
  double four_k_t_ = 0;
  std::vector<NoiseSource> sources_;
  std::vector<Term> terms_;  // one per source
  bool opamp_noise_ = false;
};

// The integral of power densities over ascending frequencies, point by
// point: each interval as a power law between its ends (exact for white
// noise, for 1/f and for a roll-off of any slope), each source's part of an
// interval in proportion to its trapezoid there, so the parts sum to the
// total.
class BandIntegral {
 public:
  explicit BandIntegral(std::size_t sources) : parts_(sources, 0), last_(sources, 0) {}
  void Add(double hz, const std::vector<double>& power);
  double total() const { return total_; }  // V^2
  const std::vector<double>& parts() const { return parts_; }

 private:
  double total_ = 0;
  std::vector<double> parts_, last_;
  double last_hz_ = 0, last_total_ = 0;
  bool started_ = false;
};

// The power-law integral of a density from (f1, s1) to (f2, s2), V^2.
double PowerLawIntegral(double f1, double s1, double f2, double s2);

struct NoiseBand {
  double low_hz = 0, high_hz = 0;
};

struct NoiseContribution {
  NoiseSource source;
  double share = 0;  // of the band's noise power
  double rms_v = 0;  // its own RMS at the output over the band
  // How the report names it: "R1.3 (line 61)", "U1 (line 60) en", "source
  // resistance"; the part's designator ("" without one) and line (0 for the
  // source and load).
  std::string label, designator;
  int line = 0;
};

// What the report says of a block's noise.
struct NoiseFigures {
  NoiseBand band;
  bool opamp_noise = false;               // some op-amp's en or in is in; else resistors only
  double rms_v = 0;                       // at the output over the band
  double input_rms_v = 0;                 // the same over the pass-band gain
  std::vector<double> density_v_per_rthz;  // at the sweep's frequencies
  std::vector<NoiseContribution> contributions;  // every source, largest share first
};

// The figures of a band's integral; pass_band_gain is the linear gain the
// output's noise is referred to the input by.
NoiseFigures FiguresOf(const NoiseSources& sources, const BandIntegral& integral,
                       const NoiseBand& band, double pass_band_gain);

// Gives every contribution its label, designator and line from the block.
void NameContributions(const Block& block, NoiseFigures& figures);

// A band's own frequencies, log-spaced at per_decade a decade (at least two
// points), its ends exact.
std::vector<double> NoiseBandPoints(const NoiseBand& band, double per_decade);

// For a caller weighing part values (the optimizer): the RMS output noise
// of the model with `values` over `band`, in volts, the densities taken at
// per_decade points a decade. Resistor noise alone where the model's
// op-amps carry no en or in. NaN where the block cannot be solved.
double RmsOutputNoise(const BlockModel& model, const std::vector<double>& values,
                      const NoiseBand& band, double temperature_k, double per_decade = 30);

}  // namespace morvane::sim
