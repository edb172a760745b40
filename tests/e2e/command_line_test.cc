#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/pipe_run.h"

namespace morvane::testing {
namespace {

TEST(CommandLine, HelpAndVersionAnswerAndAnythingElseIsAnError) {
  const PipeRun help = RunWithInput(MORVANE_BINARY, "", {}, {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.out.rfind("Usage: morvane\n", 0), 0u);
  const PipeRun version = RunWithInput(MORVANE_BINARY, "", {}, {"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out, "morvane " MORVANE_VERSION "\n");
  // -h is --help, as for morvane-sim; "--" ends the options, after which
  // nothing is an option; with --help and --version together help wins.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-h"}, {"--help", "--version"}, {"--", "--help"}}) {
    const PipeRun run = RunWithInput(MORVANE_BINARY, "", {}, arguments);
    if (arguments[0] == "--") {
      EXPECT_EQ(run.exit_status, 2);
      EXPECT_EQ(run.err, "morvane: unexpected argument '--help' (try --help)\n");
    } else {
      EXPECT_EQ(run.exit_status, 0) << arguments[0];
      EXPECT_EQ(run.out, help.out) << arguments[0];
    }
  }
  const PipeRun dialogue = RunWithInput(MORVANE_BINARY, "", {}, {"--"});
  EXPECT_NE(dialogue.out.find("Filter type"), std::string::npos) << dialogue.out;
  EXPECT_EQ(dialogue.err, "morvane: end of input\n");
  for (const char* wrong : {"-x", "file.ckt", "--helpme", "--help=yes", "-"}) {
    const PipeRun run = RunWithInput(MORVANE_BINARY, "L\n", {}, {wrong});
    EXPECT_EQ(run.exit_status, 2) << wrong;
    EXPECT_EQ(run.out, "") << wrong;
    EXPECT_EQ(run.err, std::string("morvane: unexpected argument '") + wrong + "' (try --help)\n");
  }
}

// Each program prints, under the name of its file, the version of the
// project() line in CMakeLists.txt, and its manual page's title says the same.
TEST(CommandLine, EachProgramAndItsManualPageGiveTheProjectsVersion) {
  std::vector<std::string> binaries = {MORVANE_BINARY};
#ifdef MORVANE_SIM_BINARY
  binaries.push_back(MORVANE_SIM_BINARY);
#endif
  for (const std::string& binary : binaries) {
    const std::string name = std::filesystem::path(binary).filename();
    SCOPED_TRACE(name);
    const PipeRun version = RunWithInput(binary, "", {}, {"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out, name + " " MORVANE_VERSION "\n");
    const std::string page = ReadFileBytes(MORVANE_SOURCE_DIR "/man/" + name + ".1");
    const std::string title = page.substr(0, page.find('\n'));
    EXPECT_NE(title.find("\"" + name + " " MORVANE_VERSION "\""), std::string::npos) << title;
  }
}

}  // namespace
}  // namespace morvane::testing
