/*
 * Runs stage recognition over a block and turns each role found into a short name; PartLabel then
 * sets that name, or the part's keyword when the name is empty, beside a line number.
 */
#include "sim/solve/designators.h"

#include <optional>

#include "sim/solve/sallen_key.h"

namespace morvane::sim {
namespace {

// "R1.3" from stage 1 and role R3; "U1" for the op-amp; "" for the short.
std::string DesignatorOf(int stage_number, SallenKeyRole role) {
  const std::string stage = std::to_string(stage_number);
  switch (role) {
    case SallenKeyRole::kOpAmp:
      return "U" + stage;
    case SallenKeyRole::kShort:
      return "";
    default: {
      const std::string name = RoleName(role);  // "R3"
      // The number goes between the letter and the digit: "R3" in stage 1 splits into "R" and "3"
      // and becomes "R1.3".
      return name.substr(0, 1) + stage + "." + name.substr(1);
    }
  }
}

}  // namespace

std::vector<std::string> Designators(const Block& block) {
  std::vector<std::string> names(block.parts.size());
  for (std::size_t k = 0; k < block.stages.size(); ++k) {
    std::string why;
    const std::optional<StageRoles> roles = RecogniseStage(block, k, why);
    // An unrecognised stage leaves its parts' names empty and does not stop the stages after it;
    // the reason in `why` is dropped.
    if (!roles) continue;
    for (std::size_t p = 0; p < block.parts.size(); ++p)
      if (auto role = roles->RoleOf(static_cast<int>(p)))
        names[p] = DesignatorOf(static_cast<int>(k) + 1, *role);
  }
  return names;
}

std::string PartLabel(const Part& part, const std::string& designator) {
  return PartLabel(part.kind, part.line, designator);
}

std::string PartLabel(PartKind kind, int line, const std::string& designator) {
  const std::string at = std::to_string(line);
  if (designator.empty()) return std::string(PartKeyword(kind)) + " at line " + at;
  return designator + " (line " + at + ")";
}

}  // namespace morvane::sim
