// Hostile standard input in pipe mode: a line that never ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace morvane::testing {
namespace {

// The most memory the process has held, in kB, from /proc; -1 if unreadable.
long PeakResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// `morvane < /dev/zero` reads one line without end: the program keeps the
// characters an answer can hold and only counts the rest, so its memory
// stays as small as at the start while it reads hundreds of megabytes.
TEST(EndlessInput, ALineWithoutEndTakesNoMoreMemory) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int zero = open("/dev/zero", O_RDONLY);
    const int null = open("/dev/null", O_WRONLY);
    if (zero < 0 || null < 0) _exit(126);
    dup2(zero, 0);
    dup2(null, 1);
    dup2(null, 2);
    execl(MORVANE_BINARY, MORVANE_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long peak = PeakResidentKilobytes(child);
  long long read_bytes = -1;
  {
    std::ifstream io("/proc/" + std::to_string(child) + "/io");
    std::string line;
    while (std::getline(io, line)) {
      if (line.rfind("rchar:", 0) == 0) read_bytes = std::stoll(line.substr(6));
    }
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_GT(peak, 0);
  EXPECT_LT(peak, 64 * 1024) << "kB held after reading " << read_bytes << " bytes";
  EXPECT_GT(read_bytes, 16 * 1024 * 1024) << "the program stopped reading";
}

}  // namespace
}  // namespace morvane::testing
