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
  if (!content) throw FileError(path, "larger than 64 MB, more than any circuit file holds: not read");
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

void WriteOutput(const std::string& path, const std::string& content) {
  std::string temporary = path + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) throw FileError(path, std::string("cannot create: ") + std::strerror(errno));
  auto fail = [&](const char* what) {
    int error = errno;
    close(fd);
    unlink(temporary.c_str());
    throw FileError(path, std::string(what) + std::strerror(error));
  };
  for (std::size_t written = 0; written < content.size();) {
    ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("cannot write: ");
    written += static_cast<std::size_t>(n);
  }
  // mkstemp makes the file private; an output is as readable as any new file.
  mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, 0666 & ~mask) != 0 || fsync(fd) != 0) fail("cannot write: ");
  if (close(fd) != 0) {
    int error = errno;
    unlink(temporary.c_str());
    throw FileError(path, std::string("cannot write: ") + std::strerror(error));
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    int error = errno;
    unlink(temporary.c_str());
    throw FileError(path, std::string("cannot create: ") + std::strerror(error));
  }
}

void RefuseSameFile(const std::string& input, const std::string& output) {
  struct stat in {}, out {};
  if (input == "-" || stat(input.c_str(), &in) != 0 || stat(output.c_str(), &out) != 0) return;
  if (in.st_dev == out.st_dev && in.st_ino == out.st_ino)
    throw FileError(output, "is the circuit file being read (" + input + "): refused, write to another file");
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace morvane::sim
