/*
 * Looks up blocks and part keywords in a circuit file and fills in op-amp values its lines left
 * out. The Apply functions take 0 as "not given": they write only fields still at 0, so a value
 * from the file wins and a second call cannot replace what the first one set.
 */
#include "sim/read/circuit.h"

#include "format/blocks.h"
#include "format/keywords.h"
#include "sim/read/text_util.h"

namespace morvane::sim {

const char* PartKeyword(PartKind kind) {
  switch (kind) {
    case PartKind::kResistor:
      return format::kResistor;
    case PartKind::kCapacitor:
      return format::kCapacitor;
    case PartKind::kOpAmp:
      return format::kOpAmp;
    case PartKind::kShort:
      return format::kShort;
  }
  return "?";
}

const Block* CircuitFile::find(const std::string& block_name) const {
  for (const Block& block : blocks)
    if (SameWord(block.name, block_name)) return &block;
  return nullptr;
}

std::size_t ExactBlockIndex(const CircuitFile& file) {
  return format::ExactBlockIndex(
      file.blocks, [](const Block& block) -> const std::string& { return block.name; });
}

void ApplyOpAmpDefaults(CircuitFile& file, double gbw, double cin) {
  for (Block& block : file.blocks)
    for (Part& part : block.parts) {
      if (part.kind != PartKind::kOpAmp) continue;
      // With gbw at 3e6, a part holding 1e6 keeps it and one holding 0 becomes 3e6; a gbw of 0
      // writes 0 over 0.
      if (part.gain_bandwidth == 0) part.gain_bandwidth = gbw;
      if (part.input_capacitance == 0) part.input_capacitance = cin;
    }
}

void ApplyOpAmpLimits(CircuitFile& file, const OpAmpLimits& limits) {
  for (Block& block : file.blocks)
    for (Part& part : block.parts) {
      if (part.kind != PartKind::kOpAmp) continue;
      if (part.noise_voltage == 0) part.noise_voltage = limits.noise_voltage;
      if (part.noise_current == 0) part.noise_current = limits.noise_current;
      if (part.slew_rate == 0) part.slew_rate = limits.slew_rate;
      if (part.output_resistance == 0) part.output_resistance = limits.output_resistance;
    }
}

}  // namespace morvane::sim
