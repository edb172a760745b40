// morvane-sim as a whole: options in, report and files out, an exit status.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace morvane::sim {

// Exit status 0 done, 1 the nominal STAT check failed under --check, 2 bad
// input, options or output file (the message is on `err`).
int RunProgram(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace morvane::sim
