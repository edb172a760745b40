// Standard output that cannot be written, run as a user's shell would run it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/pipe_run.h"

namespace morvane::testing {
namespace {

struct ShellRun {
  int status = -1;
  std::string err;
};

// Runs `command` with "$M" standing for morvane, in a directory of its own.
ShellRun RunInShell(const std::string& command) {
  TemporaryDirectory dir;
  const std::string script = "cd '" + dir.path() + "' && M='" + MORVANE_BINARY + "' && { " +
                             command + "; } 2> err.txt; echo $? > status.txt";
  EXPECT_EQ(std::system(script.c_str()), 0) << script;
  ShellRun run;
  run.status = std::atoi(ReadFileBytes(dir / "status.txt").c_str());
  run.err = ReadFileBytes(dir / "err.txt");
  return run;
}

TEST(StandardOutput, AFailedWriteIsReportedOnStandardErrorWithStatusOne) {
  const std::string session = "printf 'L\\n1\\n1\\n1000\\nN\\nQ\\n' | \"$M\"";
  const struct {
    std::string command;
    int status;
    std::string err;
  } cases[] = {
      {session + " > /dev/full", 1, "morvane: write error\n"},
      {"\"$M\" --help > /dev/full", 1, "morvane: write error: No space left on device\n"},
      {"\"$M\" --version > /dev/full", 1, "morvane: write error: No space left on device\n"},
      {"\"$M\" --version >&-", 1, "morvane: write error: Bad file descriptor\n"},
      // A failure already told keeps its status and message.
      {"printf 'L\\n1\\n' | \"$M\" > /dev/full", 1,
       "morvane: end of input\nmorvane: write error\n"},
      {"\"$M\" -x > /dev/full", 2, "morvane: unexpected argument '-x' (try --help)\n"},
      // Output that goes through is no failure, nor is none at all.
      {session + " > /dev/null", 0, ""},
      {"\"$M\" --version > /dev/null", 0, ""},
      {"\"$M\" -x >&-", 2, "morvane: unexpected argument '-x' (try --help)\n"},
  };
  for (const auto& c : cases) {
    const ShellRun run = RunInShell(c.command);
    EXPECT_EQ(run.status, c.status) << c.command;
    EXPECT_EQ(run.err, c.err) << c.command;
  }
}

}  // namespace
}  // namespace morvane::testing
