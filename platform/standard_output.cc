#include "platform/standard_output.h"

#include <stdio_ext.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace morvane {

int CloseStandardOutput() {
  const bool pending = __fpending(stdout) != 0;
  const bool failed_before = std::ferror(stdout) != 0;
  int error_number = std::fflush(stdout) == 0 ? 0 : errno;
  // Once nothing is left to flush, a failure is the close's own.
  if (std::fclose(stdout) != 0 && error_number == 0 && errno != EINTR) error_number = errno;
  if (error_number == EBADF && !pending && !failed_before) return 0;  // closed from the start
  if (error_number == 0 && failed_before) return kCauseNotKept;
  return error_number;
}

int FinishStandardOutput(int status) {
  const int loss = CloseStandardOutput();
  if (loss == 0) return status;
  if (loss == kCauseNotKept) {
    std::fputs("morvane: write error\n", stderr);
  } else {
    std::fprintf(stderr, "morvane: write error: %s\n", std::strerror(loss));
  }
  return status == 0 ? 1 : status;
}

}  // namespace morvane
