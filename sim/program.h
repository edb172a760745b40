// morvane-sim as a whole: options in, report and files out, an exit status.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

namespace morvane::sim {

// Exit status 0 done, 1 the nominal STAT check failed under --check, 2 bad
// input, options or output file (the message is on `err`). A run still going
// after `progress_delay` shows its progress on `err` when standard error is
// a terminal.
int RunProgram(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               std::chrono::milliseconds progress_delay = std::chrono::seconds(1));

}  // namespace morvane::sim
