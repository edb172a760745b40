// The program's contact with the operating system: reading the circuit
// file, writing output files, and asking whether standard error is a terminal.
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
// Creates or replaces the file whole or not at all: the content goes to a
// temporary file beside it, flushed, then renamed over it. Throws
// FileError when it cannot be written; the old file is then untouched.
void WriteOutput(const std::string& path, const std::string& content);
// Throws FileError when `output` names the same file (device and inode)
// as `input`, which writing would destroy while it is being read.
void RefuseSameFile(const std::string& input, const std::string& output);
bool StandardErrorIsTerminal();

}  // namespace morvane::sim
