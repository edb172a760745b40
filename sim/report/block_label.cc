/*
 * Compares the name with three fixed block names and appends words to a match; another name
 * returns unchanged.
 */
#include "sim/report/block_label.h"

#include "format/blocks.h"

namespace morvane::sim {

std::string BlockLabel(const std::string& name) {
  if (name == format::kExactBlock) return name + " exact";
  if (name == format::kFivePercentBlock) return name + " E24 5 %";
  if (name == format::kOnePercentBlock) return name + " E96 1 %";
  return name;
}

}  // namespace morvane::sim
