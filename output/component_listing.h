#pragma once

#include "design/filter_spec.h"
#include "values/print_item.h"
#include "values/value_set.h"

namespace morvane {

// "FILTER CIRCUIT", "C in nF, R in ohms", then a heading and a component line
// per stage. The low-pass line steps to the next zone after every value; the
// high-pass capacitance is followed directly by "R1:".
void PrintComponentListing(PrintChannel& out, const ValueSet& set, FilterKind kind);

}  // namespace morvane
