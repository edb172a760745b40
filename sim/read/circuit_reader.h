// Reads the text of a circuit file: CRLF or LF lines, extra blanks, comment
// lines anywhere, keywords in any case.
#pragma once

#include <string>
#include <string_view>

#include "sim/read/circuit.h"

namespace morvane::sim {

// The file's content, checked line by line. Throws CircuitError naming the
// first offending line. `name` is the file name used in messages.
CircuitFile ReadCircuit(std::string_view text, const std::string& name);

}  // namespace morvane::sim
