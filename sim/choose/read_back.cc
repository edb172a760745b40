/*
 * Parses freshly written circuit text again and compares it with the values that were meant to be
 * in it. Any mismatch, including a parse failure, becomes a std::logic_error, and the parsed
 * circuit is returned only when everything agrees.
 */
#include "sim/choose/read_back.h"

#include <stdexcept>

#include "sim/read/circuit_reader.h"
#include "sim/read/errors.h"
#include "sim/read/text_util.h"

namespace morvane::sim {

CircuitFile ReadBack(const std::string& written, const std::string& output,
                     const std::vector<std::vector<double>>& expected) {
  CircuitFile back;
  try {
    back = ReadCircuit(written, output);
  } catch (const CircuitError& error) {
    throw std::logic_error("internal error: the text written for " + output +
                           " does not read back: " + error.located());
  }
  // The block count, and then each part count, is checked before `expected` is indexed, which
  // keeps the loops below within its bounds.
  if (back.blocks.size() != expected.size())
    throw std::logic_error("internal error: " + output + " reads back with " +
                           std::to_string(back.blocks.size()) + " blocks, not " +
                           std::to_string(expected.size()));
  for (std::size_t b = 0; b < back.blocks.size(); ++b) {
    const std::vector<Part>& parts = back.blocks[b].parts;
    if (parts.size() != expected[b].size())
      throw std::logic_error("internal error: block " + back.blocks[b].name + " of " + output +
                             " reads back with " + std::to_string(parts.size()) + " parts, not " +
                             std::to_string(expected[b].size()));
    // The comparison is exact with no tolerance, so a value written with too few digits fails
    // here, and so does a NaN, which never equals itself.
    for (std::size_t p = 0; p < parts.size(); ++p)
      if (parts[p].value != expected[b][p])
        throw std::logic_error("internal error: " + output + ":" + std::to_string(parts[p].line) +
                               ": the value reads back as " + ExactText(parts[p].value) +
                               ", not the " + ExactText(expected[b][p]) + " chosen");
  }
  return back;
}

}  // namespace morvane::sim
