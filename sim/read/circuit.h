// A circuit file as read: the design header, the netlist blocks, the sweep
// and the statistical check, with the line each item came from.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morvane::sim {

enum class PartKind { kResistor, kCapacitor, kOpAmp, kShort };

// The keyword a part's line starts with: RES, CAP, OPA or SHO.
const char* PartKeyword(PartKind kind);

// One element line of a block. Node names are kept as written ("0" is
// ground); an op-amp lists inverting input, output, non-inverting input.
struct Part {
  PartKind kind = PartKind::kResistor;
  int line = 0;
  std::vector<std::string> nodes;
  double value = 0;              // ohms, farads, or the op-amp's gain A
  double tolerance = 0;          // half-width of the uniform spread as a fraction; 0 untagged
  double input_resistance = 0;   // op-amp only; 0 means absent
  double output_resistance = 0;  // op-amp only; 0 means ideal output
  double gain_bandwidth = 0;     // op-amp only: Hz of its single pole; 0 means the flat gain A
  double input_capacitance = 0;  // op-amp only: farads from each input to ground; 0 absent
  // Op-amp only, 0 where the line does not give them: its input voltage
  // noise EN= (V/sqrt(Hz)) and current noise IN= (A/sqrt(Hz)), their 1/f
  // corners FCE= and FCI= (Hz: en(f)^2 = en^2 (1 + FCE / f)), and its slew
  // rate SR= (the line gives V/us, as data sheets do; held here in V/s).
  double noise_voltage = 0, noise_current = 0;
  double noise_voltage_corner = 0, noise_current_corner = 0;
  double slew_rate = 0;
};

// A "* Stage" comment: the stage runs from part first_part to the next mark.
struct StageMark {
  std::string title;
  int line = 0;
  std::size_t first_part = 0;
};

struct Block {
  std::string name;
  int line = 0;          // the BLK line
  int closing_line = 0;  // the "NAME : 2POR in out" line
  std::string input, output;
  std::vector<Part> parts;
  std::vector<StageMark> stages;
};

struct Sweep {
  int line = 0;
  bool has_range = false;  // an ESTP line was given
  double start = 0, stop = 0;
  int points = 0;
  std::vector<double> extra;  // single frequency lines, in file order
};

// The checked block's gain at frequency must lie in [low_db, high_db].
struct Window {
  int line = 0;
  double frequency = 0, low_db = 0, high_db = 0;
};

struct StatCheck {
  int line = 0;
  std::string block;
  std::vector<Window> windows;
};

// What the comment header says about the design; fields stay 0 when absent.
struct DesignHeader {
  char kind = 0;  // 'L' low-pass, 'H' high-pass
  int stages = 0;
  double fc = 0;
  double gain = 0;
  bool complete() const { return kind != 0 && stages > 0 && fc > 0 && gain > 0; }
};

// A value that reads but is most likely not what was meant.
struct ReadWarning {
  int line = 0;
  std::string message;
};

struct CircuitFile {
  std::string name;  // as shown in messages
  DesignHeader header;
  std::vector<ReadWarning> warnings;  // in line order
  std::vector<Block> blocks;
  Sweep sweep;  // the writer's own sweep when the file has no FREQ section
  std::optional<StatCheck> stat;

  // The block of that name (case-insensitive), or nullptr.
  const Block* find(const std::string& block_name) const;
};

// The index of the exact block, the one the others are compared with: the
// last named FILT, else the first.
std::size_t ExactBlockIndex(const CircuitFile& file);

// What surrounds every block: the source's resistance in series with the
// ideal 1 V source, and a load from the output to ground; 0 means none.
struct Surroundings {
  double source_ohms = 0;
  double load_ohms = 0;
};

// Gives every op-amp without a GBW= the gain-bandwidth `gbw` (Hz), and every
// one without a CIN= the input capacitance `cin` (F); 0 leaves them alone.
void ApplyOpAmpDefaults(CircuitFile& file, double gbw, double cin);

// What the command line says of op-amps whose lines leave it out: input
// voltage noise (V/sqrt(Hz)), current noise (A/sqrt(Hz)), slew rate (V/s)
// and open-loop output resistance (ohms; for lines whose R2= is 0). 0
// leaves them alone.
struct OpAmpLimits {
  double noise_voltage = 0, noise_current = 0, slew_rate = 0, output_resistance = 0;
};
void ApplyOpAmpLimits(CircuitFile& file, const OpAmpLimits& limits);

}  // namespace morvane::sim
