/*
 * Installs the build tree into a temporary prefix with cmake, then checks the files that land
 * there and runs the installed morvane.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/pipe_run.h"

namespace morvane::testing {
namespace {

// stat follows symbolic links, so a link to an executable file passes; a missing path or a
// directory gives false.
bool IsExecutable(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

TEST(Install, PutsBothProgramsAndTheirManualPagesUnderThePrefix) {
  TemporaryDirectory prefix;
  const PipeRun run = RunWithInput(
      "/usr/bin/env", "", {}, {"cmake", "--install", MORVANE_BUILD_DIR, "--prefix", prefix.path()});
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_TRUE(IsExecutable(prefix / "bin/morvane"));
  EXPECT_TRUE(IsExecutable(prefix / "bin/morvane-sim"));
  EXPECT_EQ(ReadFileBytes(prefix / "share/man/man1/morvane.1"),
            ReadFileBytes(std::string(MORVANE_SOURCE_DIR) + "/man/morvane.1"));
  EXPECT_EQ(ReadFileBytes(prefix / "share/man/man1/morvane-sim.1"),
            ReadFileBytes(std::string(MORVANE_SOURCE_DIR) + "/man/morvane-sim.1"));
  const PipeRun version = RunWithInput(prefix / "bin/morvane", "", {}, {"--version"});
  // Adjacent literals join at compile time, so MORVANE_VERSION must expand to a string literal.
  EXPECT_EQ(version.out, "morvane " MORVANE_VERSION "\n");
}

}  // namespace
}  // namespace morvane::testing
