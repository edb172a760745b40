// The parts list to order from: per tagged block, one line per distinct
// part (kind, value, series, tolerance) with how many one board takes and
// the designators it serves; the exact block's values apart, as the
// reference the others are measured against, not as parts to buy.
#pragma once

#include <string>
#include <vector>

#include "sim/read/circuit.h"

namespace morvane::sim {

struct OrderLine {
  std::string block;
  bool reference = false;  // the exact block: not to buy
  bool capacitor = false;
  double value = 0;        // ohms or farads, as the file holds it
  std::string series;      // "E24", "E96", "E12", or "" where the value is in none
  double tolerance = 0;    // 0 for the reference
  std::string dielectric;  // capacitors: what a filter needs
  int quantity = 0;
  std::vector<std::string> designators;  // "R1.1", or "RES at line 61" where a part has none
  std::vector<int> lines;
  std::vector<std::string> notes;  // what to look out for when ordering
};

// The list of `file`: its tagged blocks in file order, then the exact block.
// Lines follow the parts' order in the block, a value's first part first.
std::vector<OrderLine> PartsList(const CircuitFile& file);

}  // namespace morvane::sim
