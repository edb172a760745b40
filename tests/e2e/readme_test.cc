// The README shows a session and a morvane-sim report as the programs write
// them: a newcomer who runs the same commands sees the same text.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/e2e/session.h"

namespace morvane::testing {
namespace {

// The first fenced block after the heading.
std::string BlockAfter(const std::string& readme, const std::string& heading) {
  const std::size_t at = readme.find(heading);
  if (at == std::string::npos) return "<" + heading + " not found>";
  const std::size_t open = readme.find("```\n", at);
  const std::size_t close = readme.find("```", open + 4);
  return readme.substr(open + 4, close - open - 4);
}

std::string Readme() {
  std::ifstream in(std::string(MORVANE_SOURCE_DIR) + "/README.md");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Readme, ItsSessionIsWhatMorvaneShows) {
  PipeRun run = RunMorvane("L\n2\n4\n1000\nN\n5\nQ\n");
  ASSERT_EQ(run.exit_status, 0);
  std::string shown = run.out;
  std::erase(shown, '\f');  // the cleared screen of pipe mode
  EXPECT_EQ(BlockAfter(Readme(), "## A session"), shown);
}

#ifdef MORVANE_SIM_BINARY
TEST(Readme, ItsReportIsWhatMorvaneSimWrites) {
  TemporaryDirectory dir;
  ASSERT_EQ(RunMorvane("L\n2\n10\n1000\nN\nC\nfilter\nQ\n", dir.path()).exit_status, 0);
  PipeRunOptions options;
  options.working_directory = dir.path();
  PipeRun report = RunWithInput(MORVANE_SIM_BINARY, "", options, {"FILTER.CKT"});
  ASSERT_EQ(report.exit_status, 0) << report.err;
  EXPECT_EQ(BlockAfter(Readme(), "## morvane-sim"), report.out);
}
#endif

}  // namespace
}  // namespace morvane::testing
