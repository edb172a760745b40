// What a yield line says the trials assumed of a block's parts:
// "resistors 1 % and capacitors 5 % (--cap-tolerance), uniform". The
// report and --optimize say it alike.
#pragma once

#include <string>

#include "sim/study/parts_bought.h"

namespace morvane::sim {

std::string PartsText(const PartsBought& bought);

}  // namespace morvane::sim
