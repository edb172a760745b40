#pragma once

#include <string>

#include "design/filter_spec.h"
#include "format/series.h"
#include "values/stage_values.h"
#include "values/value_set.h"

namespace morvane {

// The whole circuit file as text, CR LF lines: the header with the
// filter asked for, the blocks FILT (exact), FSV5 (5 %) and FSV1 (1 %), the FREQ
// sweep and the STAT check.
std::string RenderCircuitFile(const FilterSpec& filter, const DesignValues& design_values,
                              const format::Series& e24, const format::Series& e96);

}  // namespace morvane
