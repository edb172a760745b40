// The names every output gives a block's parts. A part of a Sallen-Key stage
// as morvane writes it is named by the stage and its role there, the way
// the designer's listing names it: R1.3 is stage 1's R3, C2.1 stage 2's C1,
// U1 stage 1's op-amp. Any other part has no designator and is named by its
// line, "RES at line 61", so a hand-written stage is never given a role it
// does not play.
#pragma once

#include <string>
#include <vector>

#include "sim/read/circuit.h"

namespace morvane::sim {

// Per part of the block, by index: its designator, or "" where it has none
// (a part of a stage not of the designer's form, a part outside every
// stage, and a unity-gain stage's short, which is a wire, not a part).
std::vector<std::string> Designators(const Block& block);

// How a report names a part: "R1.3 (line 61)", or "RES at line 61" without
// a designator.
std::string PartLabel(const Part& part, const std::string& designator);
// The same from the part's kind and line, where the part itself is not at hand.
std::string PartLabel(PartKind kind, int line, const std::string& designator);

}  // namespace morvane::sim
