// The sweep of a circuit file: morvane writes it in every file's FREQ
// section, and morvane-sim takes it when a person has removed that section.
#pragma once

#include <string>

#include "format/keywords.h"

namespace morvane::format {

inline constexpr int kSweepStartHz = 10;
inline constexpr int kSweepStopHz = 20000;
inline constexpr int kSweepPoints = 100;

// The FREQ section's range line as morvane writes it.
inline std::string SweepLine() {
  return std::string("   ") + kSweepRange + " " + std::to_string(kSweepStartHz) + " " +
         std::to_string(kSweepStopHz) + " " + std::to_string(kSweepPoints);
}

}  // namespace morvane::format
