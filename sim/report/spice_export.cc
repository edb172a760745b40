#include "sim/report/spice_export.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <sstream>

#include "sim/read/text_util.h"
#include "sim/report/safe_text.h"
#include "sim/solve/designators.h"
#include "sim/study/block_noise.h"
#include "sim/study/step_response.h"

namespace morvane::sim {
namespace {

// Names as ngspice takes them: letters, digits and '_', case folded. Two
// names of the file that would meet there (X-1 and X+1, nodes a and A) are
// kept apart by a suffix on the later one.
class SpiceNames {
 public:
  // Names the netlist itself uses, which no name of the file may take.
  void Reserve(const std::string& name) { taken_.insert(Lower(name)); }

  const std::string& Of(const std::string& name, const std::string& prefix) {
    auto known = given_.find(name);
    if (known != given_.end()) return known->second;
    std::string base = prefix;
    for (unsigned char c : name) base += std::isalnum(c) ? static_cast<char>(c) : '_';
    std::string candidate = base;
    for (int suffix = 2; taken_.count(Lower(candidate)) != 0; ++suffix)
      candidate = base + "_" + std::to_string(suffix);
    taken_.insert(Lower(candidate));
    return given_.emplace(name, candidate).first->second;
  }

 private:
  static std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
  std::map<std::string, std::string> given_;
  std::set<std::string> taken_;
};

// A maker's op-amp's supplies, each block's own.
constexpr const char* kPositiveSupply = "vpos";
constexpr const char* kNegativeSupply = "vneg";

// The nodes of one block, local to its subcircuit; "0" is ground everywhere.
class NodeNames {
 public:
  explicit NodeNames(const Block& block) {
    names_.Reserve("0");
    names_.Reserve(kPositiveSupply);
    names_.Reserve(kNegativeSupply);
    for (const Part& part : block.parts) {
      if (part.kind != PartKind::kOpAmp) continue;
      names_.Reserve(InternalNode(part));
      names_.Reserve(PoleNode(part));
      names_.Reserve(NoisyInputNode(part));
      for (const char* noise : {"en", "inp", "inm"}) {
        names_.Reserve(NoiseNode(part, "s", noise));
        names_.Reserve(NoiseNode(part, "b", noise));
      }
    }
  }
  std::string operator()(const std::string& node) {
    return node == "0" ? std::string("0") : names_.Of(node, "n");
  }
  // Between an op-amp's source and its output resistance.
  static std::string InternalNode(const Part& part) { return "ne" + std::to_string(part.line); }
  // The pole of an op-amp of finite gain-bandwidth.
  static std::string PoleNode(const Part& part) { return "pole" + std::to_string(part.line); }
  // The + input as the gain sees it, behind the op-amp's en.
  static std::string NoisyInputNode(const Part& part) { return "npe" + std::to_string(part.line); }
  // A noise resistor's sensed end ("s") and biased end ("b").
  static std::string NoiseNode(const Part& part, const char* end, const char* noise) {
    return std::string("n") + end + noise + std::to_string(part.line);
  }

 private:
  SpiceNames names_;
};

// The blocks: subcircuit X, instance XX, output node out_X.
SpiceNames BlockNames(const CircuitFile& file) {
  SpiceNames names;
  for (const Block& block : file.blocks) names.Of(block.name, "");
  return names;
}

// A resistor of a density the op-amp's noise has, in parallel with a 0 V
// source that senses its noise current: 4 k T / R = in^2, or R^2 times it =
// en^2 for the voltage. A 1/f corner is the flicker noise of the same
// resistor, kf I^2 / f with af = 2, ef = 1, under a bias of 1 V whose
// current a DC source takes away again, so the sense carries none.
// Returns the sensing source's name.
std::string WriteNoiseResistor(std::ostringstream& out, const Part& part, const char* noise,
                               double ohms, double corner, double temperature_k) {
  const std::string id = noise + std::to_string(part.line);
  const std::string sensed = NodeNames::NoiseNode(part, "s", noise);
  const std::string sense = "Vn" + id;
  if (corner > 0) {
    const std::string biased = NodeNames::NoiseNode(part, "b", noise);
    out << "Vb" << id << " " << biased << " 0 DC 1\n";
    out << "Rn" << id << " " << biased << " " << sensed << " " << ExactText(ohms) << " rn" << id
        << "\n";
    out << "Ib" << id << " " << sensed << " 0 DC " << ExactText(1 / ohms) << "\n";
    out << ".model rn" << id << " R (kf="
        << ExactText(4 * kBoltzmann * temperature_k * corner * ohms) << " af=2 ef=1)\n";
  } else {
    out << "Rn" << id << " " << sensed << " 0 " << ExactText(ohms) << "\n";
  }
  out << sense << " " << sensed << " 0 DC 0\n";
  return sense;
}

// en in series with the + input, between the pin and what the gain sees.
void WriteVoltageNoise(std::ostringstream& out, const Part& part, const std::string& pin,
                       double temperature_k) {
  const double four_k_t = 4 * kBoltzmann * temperature_k;
  const double ohms = part.noise_voltage * part.noise_voltage / four_k_t;
  const std::string sense =
      WriteNoiseResistor(out, part, "en", ohms, part.noise_voltage_corner, temperature_k);
  out << "Hen" << part.line << " " << NodeNames::NoisyInputNode(part) << " " << pin << " " << sense
      << " " << ExactText(ohms) << "\n";
}

// in into one input pin.
void WriteCurrentNoise(std::ostringstream& out, const Part& part, const std::string& pin,
                       const char* noise, double temperature_k) {
  const double ohms = 4 * kBoltzmann * temperature_k / (part.noise_current * part.noise_current);
  const std::string sense =
      WriteNoiseResistor(out, part, noise, ohms, part.noise_current_corner, temperature_k);
  out << "F" << noise << part.line << " 0 " << pin << " " << sense << " 1\n";
}

// A maker's op-amp, OPA inv out noninv: pins +in, -in, V+, V-, out. Its
// model has its own noise, gain and limits: the line's give way to them.
void WriteMakerOpAmp(std::ostringstream& out, const Part& part, NodeNames& node,
                     const MakerOpAmp& opamp, const std::string& named) {
  out << "X" << part.line << " " << node(part.nodes[2]) << " " << node(part.nodes[0]) << " "
      << kPositiveSupply << " " << kNegativeSupply << " " << node(part.nodes[1]) << " "
      << opamp.name << named << "\n";
}

void WriteSupplies(std::ostringstream& out, const Block& block, const MakerOpAmp& opamp) {
  for (const Part& part : block.parts)
    if (part.kind == PartKind::kOpAmp) {
      out << "Vsupply_pos " << kPositiveSupply << " 0 DC " << ExactText(opamp.rails_v) << "\n"
          << "Vsupply_neg " << kNegativeSupply << " 0 DC " << ExactText(-opamp.rails_v) << "\n";
      return;
    }
}

void WriteSubcircuit(std::ostringstream& out, const Block& block, const std::string& name,
                     double temperature_k, const SpiceExtras& extras) {
  NodeNames node(block);
  const std::vector<std::string> designators = Designators(block);
  out << ".subckt " << name << " " << node(block.input) << " " << node(block.output) << "\n";
  if (extras.opamp) WriteSupplies(out, block, *extras.opamp);
  for (std::size_t p = 0; p < block.parts.size(); ++p) {
    const Part& part = block.parts[p];
    const std::string id = std::to_string(part.line);
    // The part's designator, as the reports name it, after its first card.
    const std::string named = designators[p].empty() ? "" : " $ " + designators[p];
    switch (part.kind) {
      case PartKind::kResistor:
        out << "R" << id << " " << node(part.nodes[0]) << " " << node(part.nodes[1]) << " "
            << WrittenText(part.value) << named << "\n";
        break;
      case PartKind::kCapacitor:
        out << "C" << id << " " << node(part.nodes[0]) << " " << node(part.nodes[1]) << " "
            << WrittenText(part.value) << named << "\n";
        break;
      case PartKind::kShort:
        out << "V" << id << " " << node(part.nodes[0]) << " " << node(part.nodes[1]) << " DC 0\n";
        break;
      case PartKind::kOpAmp: {
        if (extras.opamp) {
          WriteMakerOpAmp(out, part, node, *extras.opamp, named);
          break;
        }
        // OPA inv out noninv: out = A (noninv - inv), behind R2 when given.
        std::string inv = node(part.nodes[0]), amp_out = node(part.nodes[1]),
                    noninv = node(part.nodes[2]);
        std::string driven = part.output_resistance > 0 ? NodeNames::InternalNode(part) : amp_out;
        // The + input the gain sees: behind en where the op-amp has it.
        std::string plus = noninv;
        if (part.noise_voltage > 0) {
          WriteVoltageNoise(out, part, noninv, temperature_k);
          plus = NodeNames::NoisyInputNode(part);
        }
        if (part.noise_current > 0) {
          if (noninv != "0") WriteCurrentNoise(out, part, noninv, "inp", temperature_k);
          if (inv != "0") WriteCurrentNoise(out, part, inv, "inm", temperature_k);
        }
        if (part.gain_bandwidth > 0) {
          // A0 / (1 + s A0 tau): 1 S into A0 ohms parallel with tau farads.
          const double tau = 1 / (2 * std::numbers::pi * part.gain_bandwidth);
          out << "G" << id << " 0 " << NodeNames::PoleNode(part) << " " << plus << " " << inv
              << " 1" << named << "\n";
          out << "Rpole" << id << " " << NodeNames::PoleNode(part) << " 0 " << WrittenText(part.value)
              << " noisy=0\n";
          out << "Cpole" << id << " " << NodeNames::PoleNode(part) << " 0 " << ExactText(tau)
              << "\n";
          out << "E" << id << " " << driven << " 0 " << NodeNames::PoleNode(part) << " 0 1\n";
        } else {
          out << "E" << id << " " << driven << " 0 " << plus << " " << inv << " "
              << WrittenText(part.value) << named << "\n";
        }
        // The op-amp's own resistances: its noise is its en and in.
        if (part.output_resistance > 0)
          out << "Rout" << id << " " << driven << " " << amp_out << " "
              << WrittenText(part.output_resistance) << " noisy=0\n";
        if (part.input_resistance > 0)
          out << "Rin" << id << " " << noninv << " " << inv << " "
              << WrittenText(part.input_resistance) << " noisy=0\n";
        if (part.input_capacitance > 0) {
          if (noninv != "0")
            out << "Cinp" << id << " " << noninv << " 0 " << WrittenText(part.input_capacitance)
                << "\n";
          if (inv != "0" && inv != noninv)
            out << "Cinm" << id << " " << inv << " 0 " << WrittenText(part.input_capacitance)
                << "\n";
        }
        break;
      }
    }
  }
  out << ".ends " << name << "\n";
}

void WritePrints(std::ostringstream& out, const CircuitFile& file, SpiceNames& blocks) {
  for (const Block& block : file.blocks) {
    const std::string node = "out_" + blocks.Of(block.name, "");
    out << "print frequency vdb(" << node << ") vp(" << node << ")\n";
  }
}

// A line of the file's own text as a comment: a line end in it would start a
// card of its own.
std::string CommentText(const std::string& text) {
  std::string out = PrintableText(text);
  for (char& c : out)
    if (c == '\n') c = ' ';
  return out;
}

// ngspice's logarithmic sweep: whole points per decade, enough that it is at
// least as dense as the file's.
struct DecadeSweep {
  int per_decade = 1;
  int intervals = 1;  // ngspice spaces floor(decades x per_decade) evenly from start to stop
};

DecadeSweep DecadeSweepFor(const Sweep& sweep) {
  const double decades = std::log10(sweep.stop / sweep.start);
  DecadeSweep out;
  out.per_decade = std::max(1, static_cast<int>(std::ceil((sweep.points - 1) / decades - 1e-9)));
  out.intervals = std::max(1, static_cast<int>(std::floor(decades * out.per_decade + 1e-9)));
  return out;
}

// How the exported sweep stands to the file's, said in the netlist.
void DescribeSweep(std::ostringstream& out, const Sweep& sweep) {
  if (sweep.has_range) {
    const DecadeSweep dec = DecadeSweepFor(sweep);
    out << "* sweep: " << dec.per_decade << " points per decade from " << ExactText(sweep.start)
        << " Hz to " << ExactText(sweep.stop) << " Hz, " << dec.intervals + 1 << " points";
    if (dec.intervals + 1 == sweep.points)
      out << ": the same frequencies as the file's " << sweep.points << "\n";
    else
      out << " where the file has " << sweep.points
          << ": the same first and last, denser between (ngspice takes whole points per decade)\n";
  }
  if (!sweep.extra.empty()) out << "* each single frequency of the file: an ac line of its own\n";
}

// A noise analysis of each stable block over the sweep, its output density
// printed as onoise_NAME: the analysis leaves its integral's plot current,
// the density's is the one before.
void WriteNoiseAnalyses(std::ostringstream& out, const CircuitFile& file, SpiceNames& blocks,
                        const std::vector<std::string>& unstable_blocks) {
  const Sweep& sweep = file.sweep;
  if (!sweep.has_range) return;
  for (const Block& block : file.blocks) {
    if (std::count(unstable_blocks.begin(), unstable_blocks.end(), block.name) != 0) continue;
    const std::string name = blocks.Of(block.name, "");
    out << "noise v(out_" << name << ") Vin dec " << DecadeSweepFor(sweep).per_decade << " "
        << ExactText(sweep.start) << " " << ExactText(sweep.stop) << "\n";
    out << "setplot previous\nlet onoise_" << name << " = onoise_spectrum\nprint onoise_" << name
        << "\n";
  }
}

// The maker's model: what stands for the op-amps, and the library.
void DescribeMakerOpAmp(std::ostringstream& out, const MakerOpAmp& opamp) {
  out << "* op-amps: subcircuit " << opamp.name
      << " of the library below (--spice-opamp; pins +in -in V+ V- out) in every stage,\n"
         "* with supplies of +"
      << ExactText(opamp.rails_v) << " V and -" << ExactText(opamp.rails_v)
      << " V (--rails); the file's A=, R1=, R2=, GBW=, CIN=, EN= and IN= give way to it\n";
  out << ".include \"" << opamp.library << "\"\n";
}

// The step's transient: steps of a tenth of a sample at most, the outputs
// put on the samples' instants by linearize.
void WriteTransient(std::ostringstream& out, const CircuitFile& file, SpiceNames& blocks,
                    double window) {
  const double sample = window / kStepCurveIntervals;
  out << "tran " << ExactText(sample) << " " << ExactText(window) << " 0 "
      << ExactText(window / (10 * kStepCurveIntervals)) << "\nlinearize\n";
  for (const Block& block : file.blocks)
    out << "print time v(out_" << blocks.Of(block.name, "") << ")\n";
}

}  // namespace

std::string SpiceNetlist(const CircuitFile& file, const Surroundings& surroundings,
                         const std::vector<std::string>& unstable_blocks, double temperature_k,
                         const SpiceExtras& extras) {
  std::ostringstream out;
  out << "* " << CommentText(file.name) << ": exported by morvane-sim for ngspice\n";
  out << "* nominal values; tolerances are not exported. Run: ngspice -b FILE\n";
  DescribeSweep(out, file.sweep);
  if (extras.step_window_s > 0)
    out << "* and the response to a 1 V step at the input, every "
        << ExactText(extras.step_window_s / kStepCurveIntervals) << " s to "
        << ExactText(extras.step_window_s) << " s\n";
  if (extras.opamp) DescribeMakerOpAmp(out, *extras.opamp);
  SpiceNames blocks = BlockNames(file);
  for (const Block& block : file.blocks) {
    if (std::count(unstable_blocks.begin(), unstable_blocks.end(), block.name) != 0)
      out << "* WARNING: block " << CommentText(block.name)
          << " is UNSTABLE (a stage has non-positive damping):\n"
             "* its .ac response is not what the circuit would do\n";
    WriteSubcircuit(out, block, blocks.Of(block.name, ""), temperature_k, extras);
  }
  out << "Vin in 0 DC 0 AC 1";
  if (extras.step_window_s > 0) {
    // From 0 to 1 V at t = 0, in a millionth of the window, and held.
    const double edge = extras.step_window_s * 1e-6;
    out << " PULSE(0 1 0 " << ExactText(edge) << " " << ExactText(edge) << " "
        << ExactText(extras.step_window_s * 10) << " " << ExactText(extras.step_window_s * 20)
        << ")";
  }
  out << "\n";
  for (const Block& block : file.blocks) {
    // Every block its own source resistance and load, as each is driven alone.
    const std::string name = blocks.Of(block.name, ""), output = "out_" + name;
    std::string input = "in";
    if (surroundings.source_ohms > 0) {
      input = "in_" + name;
      out << "Rsource_" << name << " in " << input << " " << WrittenText(surroundings.source_ohms)
          << "\n";
    }
    out << "X" << name << " " << input << " " << output << " " << name << "\n";
    if (surroundings.load_ohms > 0)
      out << "Rload_" << name << " " << output << " 0 " << WrittenText(surroundings.load_ohms)
          << "\n";
  }
  // ngspice's own temperature is 27 C, 300.15 K: resistor noise is the report's only at its own.
  out << ".options temp=" << ShortText(temperature_k - 273.15, 12) << "\n";
  out << ".control\nset numdgt=12\nset width=200\nset nobreak\n";
  const Sweep& sweep = file.sweep;
  if (sweep.has_range) {
    out << "ac dec " << DecadeSweepFor(sweep).per_decade << " " << ExactText(sweep.start) << " "
        << ExactText(sweep.stop) << "\n";
    WritePrints(out, file, blocks);
  }
  for (double f : sweep.extra) {
    out << "ac lin 1 " << ExactText(f) << " " << ExactText(f) << "\n";
    WritePrints(out, file, blocks);
  }
  WriteNoiseAnalyses(out, file, blocks, unstable_blocks);
  if (extras.step_window_s > 0) WriteTransient(out, file, blocks, extras.step_window_s);
  // Without quit, ngspice -b ends with status 1: the deck has no .print card.
  out << "quit 0\n.endc\n.end\n";
  return out.str();
}

}  // namespace morvane::sim
