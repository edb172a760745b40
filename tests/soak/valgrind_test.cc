// Memcheck over one whole session of each program: no invalid access, no use
// of an undefined value, no leak, and the same output as without valgrind.
// Skipped where valgrind is missing and for a sanitizer build, whose shadow
// memory valgrind cannot run.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pipe_run.h"

namespace morvane::testing {
namespace {

// Two designs and every menu command in between: a low-pass one with the
// nearest standard capacitors, listed three ways and written to a file, then
// a high-pass one with a typed capacitor.
constexpr char kSession[] =
    "L\n2\n10\n1000\nN\n"
    "V\n5\n1\nC\nsession\n"
    "N\n"
    "H\n3\n10\n50\nS\n100\n"
    "V\nQ\n";
constexpr char kSessionFile[] = "SESSION.CKT";
constexpr int kMemcheckError = 99;

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + name;
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

bool IsAddressSanitized(const std::string& binary) {
  return ReadFileBytes(binary).find("__asan_init") != std::string::npos;
}

// Why memcheck cannot run `binary` here, or "" when it can.
std::string WhyNoMemcheck(const std::string& binary) {
  if (FindOnPath("valgrind").empty()) return "valgrind is not installed";
  if (IsAddressSanitized(binary)) return binary + " is built with the address sanitizer";
  return "";
}

PipeRun RunMemcheck(const std::string& binary, const std::string& input,
                    const std::vector<std::string>& arguments, const std::string& directory) {
  std::vector<std::string> valgrind_arguments = {
      "-q", "--error-exitcode=" + std::to_string(kMemcheckError), "--leak-check=full",
      "--errors-for-leak-kinds=definite,indirect", binary};
  valgrind_arguments.insert(valgrind_arguments.end(), arguments.begin(), arguments.end());
  PipeRunOptions options;
  options.working_directory = directory;
  options.timeout_seconds = 240;
  return RunWithInput(FindOnPath("valgrind"), input, options, valgrind_arguments);
}

PipeRun RunNatively(const std::string& binary, const std::string& input,
                    const std::vector<std::string>& arguments, const std::string& directory) {
  PipeRunOptions options;
  options.working_directory = directory;
  return RunWithInput(binary, input, options, arguments);
}

TEST(Valgrind, MorvaneSessionIsCleanAndUnchanged) {
  if (const std::string why = WhyNoMemcheck(MORVANE_BINARY); !why.empty()) GTEST_SKIP() << why;
  TemporaryDirectory native_dir, checked_dir;
  const PipeRun native = RunNatively(MORVANE_BINARY, kSession, {}, native_dir.path());
  ASSERT_EQ(native.exit_status, 0) << native.err;

  const PipeRun checked = RunMemcheck(MORVANE_BINARY, kSession, {}, checked_dir.path());
  EXPECT_FALSE(checked.timed_out);
  EXPECT_EQ(checked.exit_status, 0) << checked.err;
  EXPECT_EQ(checked.err, "");
  EXPECT_EQ(checked.out, native.out);
  EXPECT_EQ(ListDirectory(checked_dir.path()), std::vector<std::string>{kSessionFile});
  EXPECT_EQ(ReadFileBytes(checked_dir / kSessionFile), ReadFileBytes(native_dir / kSessionFile));
}

#ifdef MORVANE_SIM_BINARY
// The program memcheck watches is morvane-sim's objects on the shared C
// library (the one shipped links its own in); its report must be the
// shipped program's, byte for byte.
TEST(Valgrind, SimReportOnTheSessionFileIsCleanAndUnchanged) {
  if (const std::string why = WhyNoMemcheck(MORVANE_SIM_MEMCHECK_BINARY); !why.empty())
    GTEST_SKIP() << why;
  TemporaryDirectory dir;
  ASSERT_EQ(RunNatively(MORVANE_BINARY, kSession, {}, dir.path()).exit_status, 0);
  const PipeRun native = RunNatively(MORVANE_SIM_BINARY, "", {kSessionFile}, dir.path());
  ASSERT_EQ(native.exit_status, 0) << native.err;
  ASSERT_NE(native.out, "");

  const PipeRun checked = RunMemcheck(MORVANE_SIM_MEMCHECK_BINARY, "", {kSessionFile}, dir.path());
  EXPECT_FALSE(checked.timed_out);
  EXPECT_EQ(checked.exit_status, 0) << checked.err;
  EXPECT_EQ(checked.err, "");
  EXPECT_EQ(checked.out, native.out);
}
#endif

}  // namespace
}  // namespace morvane::testing
