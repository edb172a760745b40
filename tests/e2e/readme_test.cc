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

// The morvane-sim section's commands run build/morvane-sim, which `make run`
// does not build: they start with the make that builds it, and a dry run of
// that make builds every target, not morvane alone.
TEST(Readme, ItsMorvaneSimCommandBuildsWhatItRuns) {
  const std::string readme = Readme();
  const std::size_t section = readme.find("## morvane-sim");
  ASSERT_NE(section, std::string::npos);
  const std::size_t run = readme.find("build/morvane-sim", section);
  ASSERT_NE(run, std::string::npos);
  const std::size_t span = readme.rfind('`', run);
  const std::string command = readme.substr(span + 1, readme.find('`', run) - span - 1);
  ASSERT_EQ(command.rfind("make && ", 0), 0u) << command;
  const PipeRun dry = RunWithInput(
      "/bin/sh", "", {},
      {"-c", std::string("env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -n -C ") +
                  MORVANE_SOURCE_DIR + " BUILD=" MORVANE_BUILD_DIR});
  ASSERT_EQ(dry.exit_status, 0) << dry.err;
  EXPECT_NE(dry.out.find("cmake --build " MORVANE_BUILD_DIR), std::string::npos) << dry.out;
  EXPECT_EQ(dry.out.find("--target"), std::string::npos) << dry.out;
}

}  // namespace
}  // namespace morvane::testing
