#pragma once

#include <optional>

namespace morvane {

// The designer takes no arguments. --help (or -h) and --version are answered
// as the platform's programs do, "--" ends the options; any other argument
// is an error. Returns the exit
// status when the arguments end the program, nothing when the dialogue runs.
std::optional<int> HandleCommandLine(int argc, const char* const* argv);

}  // namespace morvane
