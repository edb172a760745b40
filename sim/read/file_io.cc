#include "sim/read/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
