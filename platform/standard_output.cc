#include "platform/standard_output.h"

#include <stdio_ext.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace morvane {

int FinishStandardOutput(int status) {
  const bool pending = __fpending(stdout) != 0;
  const bool failed_before = std::ferror(stdout) != 0;
  const bool close_failed = std::fclose(stdout) != 0;
  const int error_number = close_failed ? errno : 0;
  if (!failed_before && (!close_failed || (!pending && error_number == EBADF))) return status;
  // An earlier failure whose cause the stream has not kept is told without one.
  if (error_number != 0) {
    std::fprintf(stderr, "morvane: write error: %s\n", std::strerror(error_number));
  } else {
    std::fputs("morvane: write error\n", stderr);
  }
  return status == 0 ? 1 : status;
}

}  // namespace morvane
