#include "sim/read/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>

#include "sim/read/errors.h"

namespace morvane::sim {

namespace {

// The stream's content up to `limit` bytes; nullopt past that, after
// reading at most one chunk more.
std::optional<std::string> ReadUpTo(std::istream& in, std::size_t limit) {
  std::string content;
  char chunk[1 << 16];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    content.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (content.size() > limit) return std::nullopt;
  }
  return content;
}

std::string ReadStream(std::istream& in, const std::string& path) {
  std::optional<std::string> content = ReadUpTo(in, kLargestInputBytes);
  if (in.bad()) throw FileError(path, std::string("cannot read: ") + std::strerror(errno));
  if (!content)
    throw FileError(path, "larger than 64 MB, more than any circuit file holds: not read");
  return *content;
}

}  // namespace

std::string ReadInput(const std::string& path) {
  if (path == "-") return ReadStream(std::cin, "<stdin>");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError(path, std::string("cannot open: ") + std::strerror(errno));
  // A directory opens but cannot be read; the stream reports it by throwing.
  try {
    return ReadStream(in, path);
  } catch (const std::ios_base::failure&) {
    throw FileError(path, std::string("cannot read: ") + std::strerror(errno));
  }
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace morvane::sim
