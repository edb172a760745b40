// The failures a run of morvane-sim reports before it ends with status 2,
// each for what went wrong: the circuit file's content, the command line, or
// a file that cannot be read or written.
#pragma once

#include <stdexcept>
#include <string>

namespace morvane::sim {

// A problem with the circuit file, located at one of its lines (line 0: the
// file as a whole): a line the reader refuses, a block that cannot be
// modelled or solved. what() is the text after "FILE:LINE: ".
class CircuitError : public std::runtime_error {
 public:
  CircuitError(std::string file, int line, const std::string& message)
      : std::runtime_error(message), file_(std::move(file)), line_(line) {}
  const std::string& file() const { return file_; }
  int line() const { return line_; }
  // "FILE:LINE: message", or "FILE: message" for line 0.
  std::string located() const {
    return line_ > 0 ? file_ + ":" + std::to_string(line_) + ": " + what() : file_ + ": " + what();
  }

 private:
  std::string file_;
  int line_;
};

// An unknown option, a bad value or a second circuit file on the command line.
class OptionsError : public std::runtime_error {
 public:
  explicit OptionsError(const std::string& message)
      : std::runtime_error(message + " (see morvane-sim --help)") {}
  // "morvane-sim: message (see morvane-sim --help)".
  std::string located() const { return std::string("morvane-sim: ") + what(); }
};

// The circuit file, or an output file asked for, that cannot be opened,
// read, created or written; what() says which and why.
class FileError : public std::runtime_error {
 public:
  FileError(std::string path, const std::string& message)
      : std::runtime_error(message), path_(std::move(path)) {}
  const std::string& path() const { return path_; }
  // "PATH: message".
  std::string located() const { return path_ + ": " + what(); }

 private:
  std::string path_;
};

}  // namespace morvane::sim
