// The name a block goes by in a picture or a page: what the three blocks
// morvane writes are ("FILT exact", "FSV5 E24 5 %", "FSV1 E96 1 %"), any
// other block its own name.
#pragma once

#include <string>

namespace morvane::sim {

std::string BlockLabel(const std::string& name);

}  // namespace morvane::sim
