// The written circuit file read back as the reader will read it: every part
// must come back with the value chosen for it, or the text is not what the
// report claims, a fault of this program's own and never a result.
#pragma once

#include <string>
#include <vector>

#include "sim/read/circuit.h"

namespace morvane::sim {

// `written` read under `output`'s name, each part of each block against
// `expected[block][part]`, bit for bit. Throws std::logic_error, naming
// `output` and the line of the written text, when the text does not read
// or a part reads as another value.
CircuitFile ReadBack(const std::string& written, const std::string& output,
                     const std::vector<std::vector<double>>& expected);

}  // namespace morvane::sim
