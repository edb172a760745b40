#include "sim/report/spice_export.h"

#include <cctype>
#include <cmath>
#include <numbers>
#include <sstream>

#include "sim/read/text_util.h"

namespace morvane::sim {
namespace {

std::string Node(const std::string& name) {
  if (name == "0") return "0";
  std::string out = "n";
  for (unsigned char c : name) out += std::isalnum(c) ? static_cast<char>(c) : '_';
  return out;
}

std::string Name(const std::string& block) {
  std::string out;
  for (unsigned char c : block) out += std::isalnum(c) ? static_cast<char>(c) : '_';
  return out;
}

void WriteSubcircuit(std::ostringstream& out, const Block& block) {
  out << ".subckt " << Name(block.name) << " " << Node(block.input) << " " << Node(block.output) << "\n";
  for (const Part& part : block.parts) {
    const std::string id = std::to_string(part.line);
    switch (part.kind) {
      case PartKind::kResistor:
        out << "R" << id << " " << Node(part.nodes[0]) << " " << Node(part.nodes[1]) << " " << ExactText(part.value) << "\n";
        break;
      case PartKind::kCapacitor:
        out << "C" << id << " " << Node(part.nodes[0]) << " " << Node(part.nodes[1]) << " " << ExactText(part.value) << "\n";
        break;
      case PartKind::kShort:
        out << "V" << id << " " << Node(part.nodes[0]) << " " << Node(part.nodes[1]) << " DC 0\n";
        break;
      case PartKind::kOpAmp: {
        // OPA inv out noninv: out = A (noninv - inv), behind R2 when given.
        std::string inv = Node(part.nodes[0]), amp_out = Node(part.nodes[1]), noninv = Node(part.nodes[2]);
        std::string driven = part.output_resistance > 0 ? "ne" + id : amp_out;
        if (part.gain_bandwidth > 0) {
          // A0 / (1 + s A0 tau): 1 S into A0 ohms parallel with tau farads.
          const double tau = 1 / (2 * std::numbers::pi * part.gain_bandwidth);
          out << "G" << id << " 0 pole" << id << " " << noninv << " " << inv << " 1\n";
          out << "Rpole" << id << " pole" << id << " 0 " << ExactText(part.value) << "\n";
          out << "Cpole" << id << " pole" << id << " 0 " << ExactText(tau) << "\n";
          out << "E" << id << " " << driven << " 0 pole" << id << " 0 1\n";
        } else {
          out << "E" << id << " " << driven << " 0 " << noninv << " " << inv << " " << ExactText(part.value) << "\n";
        }
        if (part.output_resistance > 0)
          out << "Rout" << id << " " << driven << " " << amp_out << " " << ExactText(part.output_resistance) << "\n";
        if (part.input_resistance > 0)
          out << "Rin" << id << " " << noninv << " " << inv << " " << ExactText(part.input_resistance) << "\n";
        if (part.input_capacitance > 0) {
          if (noninv != "0") out << "Cinp" << id << " " << noninv << " 0 " << ExactText(part.input_capacitance) << "\n";
          if (inv != "0" && inv != noninv)
            out << "Cinm" << id << " " << inv << " 0 " << ExactText(part.input_capacitance) << "\n";
        }
        break;
      }
    }
  }
  out << ".ends " << Name(block.name) << "\n";
}

void WritePrints(std::ostringstream& out, const CircuitFile& file) {
  for (const Block& block : file.blocks)
    out << "print frequency vdb(" << SpiceOutputNode(block.name) << ") vp(" << SpiceOutputNode(block.name) << ")\n";
}

}  // namespace

std::string SpiceOutputNode(const std::string& block) { return "out_" + Name(block); }

std::string SpiceNetlist(const CircuitFile& file, const Surroundings& surroundings) {
  std::ostringstream out;
  out << "* " << file.name << ": exported by morvane-sim for ngspice\n";
  out << "* nominal values; tolerances are not exported. Run: ngspice -b FILE\n";
  for (const Block& block : file.blocks) WriteSubcircuit(out, block);
  out << "Vin in 0 DC 0 AC 1\n";
  for (const Block& block : file.blocks) {
    // Every block its own source resistance and load, as each is driven alone.
    const std::string name = Name(block.name), output = SpiceOutputNode(block.name);
    std::string input = "in";
    if (surroundings.source_ohms > 0) {
      input = "in_" + name;
      out << "Rsource_" << name << " in " << input << " " << ExactText(surroundings.source_ohms) << "\n";
    }
    out << "X" << name << " " << input << " " << output << " " << name << "\n";
    if (surroundings.load_ohms > 0) out << "Rload_" << name << " " << output << " 0 " << ExactText(surroundings.load_ohms) << "\n";
  }
  out << ".control\nset numdgt=12\nset width=200\nset nobreak\n";
  const Sweep& sweep = file.sweep;
  if (sweep.has_range) {
    // ngspice takes points per decade: enough that the sweep is at least as dense.
    double decades = std::log10(sweep.stop / sweep.start);
    int per_decade = std::max(1, static_cast<int>(std::ceil((sweep.points - 1) / decades - 1e-9)));
    out << "ac dec " << per_decade << " " << ExactText(sweep.start) << " " << ExactText(sweep.stop) << "\n";
    WritePrints(out, file);
  }
  for (double f : sweep.extra) {
    out << "ac lin 1 " << ExactText(f) << " " << ExactText(f) << "\n";
    WritePrints(out, file);
  }
  // Without quit, ngspice -b ends with status 1: the deck has no .print card.
  out << "quit 0\n.endc\n.end\n";
  return out.str();
}

}  // namespace morvane::sim
