#pragma once

#include <string_view>

#include "design/filter_spec.h"
#include "values/print_item.h"
#include "values/value_set.h"

namespace morvane {

// One netlist block, "BLK" to "END": every stage of the value set as an
// op-amp stage, stage I on nodes 10·I − 6 (input), 10·I + 2 to 10·I + 5, the
// stages chained, closed by "<name> : 2POR 4" and the output node 10·N + 4.
void WriteBlock(PrintChannel& file, const ValueSet& set, FilterKind kind,
                std::string_view block_name);

}  // namespace morvane
