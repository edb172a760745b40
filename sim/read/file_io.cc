#include "sim/read/file_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "sim/read/errors.h"

namespace morvane::sim {

std::string ReadInput(const std::string& path) {
  if (path == "-") {
    std::ostringstream content;
    content << std::cin.rdbuf();
    return content.str();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError(path, std::string("cannot open: ") + std::strerror(errno));
  // A directory opens but cannot be read; the stream reports it by throwing.
  try {
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw FileError(path, std::string("cannot read: ") + std::strerror(errno));
    return content;
  } catch (const std::ios_base::failure&) {
    throw FileError(path, std::string("cannot read: ") + std::strerror(errno));
  }
}

void WriteOutput(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw FileError(path, std::string("cannot create: ") + std::strerror(errno));
  out << content;
  out.close();
  if (!out) throw FileError(path, std::string("cannot write: ") + std::strerror(errno));
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace morvane::sim
