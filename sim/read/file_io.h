// The program's contact with the operating system: reading the circuit
// file, writing output files, and asking whether standard error is a terminal.
#pragma once

#include <string>

namespace morvane::sim {

// The whole file, or standard input for "-". Throws FileError when it cannot be read.
std::string ReadInput(const std::string& path);
// Creates or replaces the file. Throws FileError when it cannot be written.
void WriteOutput(const std::string& path, const std::string& content);
bool StandardErrorIsTerminal();

}  // namespace morvane::sim
