#include <gtest/gtest.h>

#include "tests/support/pipe_run.h"

namespace morvane::testing {
namespace {

TEST(CommandLine, HelpAndVersionAnswerAndAnythingElseIsAnError) {
  const PipeRun help = RunWithInput(MORVANE_BINARY, "", {}, {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.out.rfind("Usage: morvane\n", 0), 0u);
  const PipeRun version = RunWithInput(MORVANE_BINARY, "", {}, {"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out, "morvane 1.0.0\n");
  for (const char* wrong : {"-x", "file.ckt", "--helpme"}) {
    const PipeRun run = RunWithInput(MORVANE_BINARY, "L\n", {}, {wrong});
    EXPECT_EQ(run.exit_status, 2) << wrong;
    EXPECT_EQ(run.out, "") << wrong;
    EXPECT_EQ(run.err, std::string("morvane: unexpected argument '") + wrong + "' (try --help)\n");
  }
}

}  // namespace
}  // namespace morvane::testing
