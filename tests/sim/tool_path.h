// Finding outside programs (ngspice, rsvg-convert) for the tests that use them.
#pragma once

#include <string>

namespace morvane::sim::testing {

// The full path of `name` on PATH, or "" when it is not installed.
std::string FindTool(const std::string& name);

}  // namespace morvane::sim::testing
