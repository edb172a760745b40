#pragma once

#include <string>

namespace morvane {

// Above this a resistance is open: no resistor at all. The single nearest to
// 1E+20.
inline constexpr float kOpenThreshold = 1e20f;

struct ResistorTextResult {
  std::string text;  // " Open", or the NumberText
  bool open = false;
};

ResistorTextResult ResistorText(float ohms);

}  // namespace morvane
