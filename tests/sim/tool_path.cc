/*
 * Answers from the environment alone which tools the tests can run and whether ngspice is
 * mandatory.
 */
#include "tests/sim/tool_path.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace morvane::sim::testing {

std::string FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty entry means the current directory: "/a::/b" tries ./name second.
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Any value counts, even 0 or an empty one.
bool NgspiceRequired() { return std::getenv("MORVANE_REQUIRE_NGSPICE") != nullptr; }

}  // namespace morvane::sim::testing
