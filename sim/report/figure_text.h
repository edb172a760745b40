// A figure of a report as printf formats it, less the sign of one that rounds
// to zero: "-0.0000 dB" is a loss that is not there.
#pragma once

#include <string>

namespace morvane::sim {

std::string FigureText(const char* format, double value);

}  // namespace morvane::sim
