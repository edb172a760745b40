#pragma once

#include <vector>

namespace morvane {

// The parts of one stage, named as the printout and the netlist name them.
// Both capacitors of a high-pass stage are C, held in c1 and c2 alike.
struct StageValues {
  float c1 = 0;  // farads: low-pass C1, high-pass C
  float c2 = 0;  // farads: low-pass C2, high-pass C
  float r1 = 0;  // ohms
  float r2 = 0;
  float r3 = 0;
  float r4 = 0;
};

// The stages of one design, stage 1 first.
using DesignValues = std::vector<StageValues>;

}  // namespace morvane
