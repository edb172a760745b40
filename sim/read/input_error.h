// The one kind of failure a bad circuit file or command line produces.
#pragma once

#include <stdexcept>
#include <string>

namespace morvane::sim {

// A problem with the input, located at a line of a file (line 0: the file as
// a whole; no file: the command line). what() is the text after "FILE:LINE: ".
class InputError : public std::runtime_error {
 public:
  InputError(std::string file, int line, const std::string& message)
      : std::runtime_error(message), file_(std::move(file)), line_(line) {}
  const std::string& file() const { return file_; }
  int line() const { return line_; }
  // "FILE:LINE: message", "FILE: message" for line 0, the message alone
  // without a file.
  std::string located() const {
    if (file_.empty()) return what();
    return line_ > 0 ? file_ + ":" + std::to_string(line_) + ": " + what() : file_ + ": " + what();
  }

 private:
  std::string file_;
  int line_;
};

}  // namespace morvane::sim
