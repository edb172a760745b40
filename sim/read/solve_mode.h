// How the command line asks blocks to be solved: section by section where an
// ideal op-amp output separates them, or every node at once.
#pragma once

namespace morvane::sim {

enum class SolveMode { kSections, kWhole };

}  // namespace morvane::sim
