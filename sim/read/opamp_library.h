// The maker's op-amp model for the netlist (--spice-opamp LIB:NAME): a
// SPICE library file and a subcircuit in it with the five pins in the common
// order, +in, -in, V+, V-, out. The library is only read here, to check
// that it holds the subcircuit; the netlist includes it by its absolute
// path and nothing of it is run.
#pragma once

#include <string>

namespace morvane::sim {

struct MakerOpAmp {
  std::string library;  // its absolute path, as the netlist includes it
  std::string name;     // the subcircuit, as given
  double rails_v = 15;  // the supplies: +rails_v and -rails_v
};

// Reads LIB:NAME (the name after the last colon) and checks the library.
// Throws OptionsError for a malformed LIB:NAME or a name SPICE does not
// take, FileError for a library that cannot be read, is not a regular file,
// holds a .control section (commands ngspice would run), lacks the
// subcircuit, or gives it other than five pins, or whose path a netlist
// cannot quote.
MakerOpAmp FindMakerOpAmp(const std::string& library_and_name, double rails_v);

}  // namespace morvane::sim
