// The program's contact with the operating system on the way in: reading
// the circuit file, and asking whether standard error is a terminal. Output
// files go through report/output_file.h.
#pragma once

#include <string>

namespace morvane::sim {

// The whole file, or standard input for "-". Throws FileError when it cannot be read.
std::string ReadInput(const std::string& path);
bool StandardErrorIsTerminal();

}  // namespace morvane::sim
