// A netlist block made ready for nodal analysis: shorts merged, op-amps as
// controlled sources, and the block cut into sections where an ideal op-amp
// output separates them, so each section is a small system of its own.
#pragma once

#include <string>
#include <vector>

#include "sim/read/circuit.h"
#include "sim/read/solve_mode.h"

namespace morvane::sim {

// Node numbering inside a model: 0 ground, 1 the block input, then the rest.
constexpr int kGround = 0;
constexpr int kInput = 1;

// What a fixed admittance stands for: the source's resistance and the load
// are resistors of the circuit, with their thermal noise; an op-amp's input
// and output resistance and its input capacitance belong to its model,
// whose noise is its en and in alone.
enum class FixedPart { kNone, kSource, kLoad, kOpAmp };

// A resistor or capacitor between two nodes. `part` indexes the block's
// parts (its value may be varied); -1 for the fixed parts around them: an
// op-amp's resistances and input capacitance, the source and the load.
struct Admittance {
  int a = 0, b = 0;
  int part = -1;
  bool capacitor = false;
  double fixed_conductance = 0;  // siemens, or farads for a fixed capacitor
  FixedPart fixed = FixedPart::kNone;
};

// An op-amp's input noise: en in series with its + input, in into each
// input, each density with its 1/f corner, en(f)^2 = en^2 (1 + corner / f);
// 0 where not given.
struct OpAmpNoise {
  double voltage = 0, current = 0;                // V/sqrt(Hz), A/sqrt(Hz)
  double voltage_corner = 0, current_corner = 0;  // Hz
};

// out = A(s) * (plus - minus), an ideal voltage source at node out, with
// A(s) = A0 / (1 + s A0 tau): the flat gain A0 when tau is 0, else a single
// pole with gain-bandwidth 1 / (2 pi tau).
struct ControlledSource {
  int plus = 0, minus = 0, out = 0;
  int part = 0;    // the OPA part, whose value is the gain A0
  double tau = 0;  // seconds: 1 / (2 pi GBW)
  OpAmpNoise noise;
};

// Nodes solved together. Every node is either a current-balance node or the
// output of one controlled source; values of nodes outside come in as inputs.
struct Section {
  std::vector<int> nodes;
  std::vector<int> admittances;  // indexes into BlockModel::admittances
  std::vector<int> sources;      // indexes into BlockModel::sources
  int capacitors = 0;            // the order of the section's characteristic polynomial
};

// The ends of one stage between "* Stage" marks, for its own transfer function.
struct StageSpan {
  std::string title;
  int line = 0;
  int input = -1, output = -1;               // model nodes; -1 when the file leaves them unclear
  std::size_t first_part = 0, end_part = 0;  // the block's parts [first, end) between the marks
  std::string note;                          // why the ends are unclear
};

struct BlockModel {
  std::string name;
  int node_count = 0;
  int input = kInput;  // the node the file calls the input: behind the source resistance if any
  int output = 0;
  std::vector<std::string> node_names;  // by model node ("0", input name, ...)
  std::vector<int> driver;              // per node: index of the source driving it, or -1
  std::vector<Admittance> admittances;
  std::vector<ControlledSource> sources;
  std::vector<Section> sections;  // in solving order
  Section whole;                  // every unknown node at once
  bool separable = false;         // more than one section
  std::vector<StageSpan> stages;
  std::vector<double> nominal;    // per part: its value as written
  std::vector<double> tolerance;  // per part: relative half-width, 0 untagged
  std::vector<bool> resistor;     // per part
  bool flat_opamps = true;        // no op-amp pole and no input capacitance
};

// Builds the model, or throws CircuitError for a node that connects to nothing,
// op-amp outputs joined to each other, to ground or to the input, and shorts
// from the input to ground.
BlockModel BuildBlockModel(const Block& block, const std::string& file_name,
                           const Surroundings& surroundings = {});

}  // namespace morvane::sim
