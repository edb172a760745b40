// The program's contact with the operating system on the way in: reading
// the circuit file, and asking whether standard error is a terminal. Output
// files go through report/output_file.h.
#pragma once

#include <cstddef>
#include <string>

namespace morvane::sim {

// A circuit file is text of a few kilobytes; past this an input (/dev/zero,
// an endless pipe) is refused rather than held in memory.
constexpr std::size_t kLargestInputBytes = 64u << 20;

// The whole file, or standard input for "-". Throws FileError when it cannot
// be read or is larger than kLargestInputBytes.
std::string ReadInput(const std::string& path);
bool StandardErrorIsTerminal();

}  // namespace morvane::sim
