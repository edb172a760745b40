#include "sim/read/circuit.h"

#include "sim/read/text_util.h"

namespace morvane::sim {

const Block* CircuitFile::find(const std::string& block_name) const {
  for (const Block& block : blocks)
    if (SameWord(block.name, block_name)) return &block;
  return nullptr;
}

}  // namespace morvane::sim
