// The circuits of a file as an ngspice netlist, to run a real SPICE engine
// on the same design.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/read/circuit.h"
#include "sim/read/opamp_library.h"
#include "sim/read/run_defaults.h"

namespace morvane::sim {

// One subcircuit per block (op-amps as voltage-controlled voltage sources,
// shorts as 0 V sources), all driven by one AC source, and a .control
// section that runs the sweep and prints frequency and vdb() per block.
// Tolerances are not exported: the values are the nominal ones. An op-amp
// with a gain-bandwidth becomes its single pole (a transconductance into
// A0 ohms and tau farads, then a buffer), its input capacitance two
// capacitors; each block gets its own source and load resistance.
// Names are made distinct for ngspice, which folds case and takes few
// characters: a later name that would meet an earlier one gets a suffix.
// Comments say how the sweep stands to the file's and warn of each block in
// `unstable_blocks`.
//
// The noise is the report's: the circuit's temperature is set to
// temperature_k (ngspice's own is 300.15 K), an op-amp's en and in are
// resistors of that noise (a 1/f corner from the flicker noise of a biased
// one) whose current a controlled source copies into its input, its own R1,
// R2 and pole resistor are noiseless, and a noise analysis of each stable
// block prints its output density over the sweep.
//
// `extras` may add the response to a step and the maker's op-amp.
struct SpiceExtras {
  // > 0: the input a 1 V step as well, and a transient over this window
  // printing every block's output at kStepCurveIntervals + 1 instants.
  double step_window_s = 0;
  // The maker's op-amp in every stage in place of the controlled source,
  // its library included, with supplies of its own in each block.
  std::optional<MakerOpAmp> opamp;
};

std::string SpiceNetlist(const CircuitFile& file, const Surroundings& surroundings = {},
                         const std::vector<std::string>& unstable_blocks = {},
                         double temperature_k = kDefaultTemperatureK,
                         const SpiceExtras& extras = {});

}  // namespace morvane::sim
