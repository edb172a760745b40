// What the report says, read as an engineer reads it: the solving mode that
// was used, numbers without a stray sign, unstable blocks named as such in
// every section, and the JSON and netlist carrying what a script needs.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/sim/design_fixture.h"
#include "tests/sim/output_checks.h"
#include "tests/support/pipe_run.h"

namespace morvane::sim {
namespace {

using morvane::testing::PipeRun;
using morvane::testing::ReadFileBytes;
using morvane::testing::RunWithInput;
using morvane::testing::TemporaryDirectory;
using Arguments = std::vector<std::string>;

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

class ReportWording : public ::testing::Test {
 protected:
  PipeRun Sim(const testing::DesignRequest& design, const Arguments& extra) {
    const std::string path = dir_ / "design.ckt";
    std::ofstream(path, std::ios::binary) << testing::DesignedCircuitFile(design);
    Arguments arguments = {path, "--trials", "50"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return RunWithInput(MORVANE_SIM_BINARY, "", {}, arguments);
  }
  TemporaryDirectory dir_;
};

// The mode used is what is reported, not whether the block could be split.
TEST_F(ReportWording, SaysHowEachBlockWasSolved) {
  struct Case {
    Arguments options;
    const char* text;
    const char* json;
  };
  for (const Case& c :
       {Case{{}, "solved stage by stage", "\"solved_stage_by_stage\":true"},
        Case{{"--solve", "stages"}, "solved stage by stage", "\"solved_stage_by_stage\":true"},
        Case{{"--solve", "whole"}, "solved as one system", "\"solved_stage_by_stage\":false"}}) {
    PipeRun text = Sim({'L', 2, 10, 1000}, c.options);
    ASSERT_EQ(text.exit_status, 0) << text.err;
    EXPECT_EQ(Count(text.out, c.text), 3u) << text.out;
    Arguments json_options = c.options;
    json_options.push_back("--json");
    PipeRun json = Sim({'L', 2, 10, 1000}, json_options);
    ASSERT_EQ(json.exit_status, 0) << json.err;
    EXPECT_EQ(Count(json.out, c.json), 3u) << json.out;
  }
}

}  // namespace
}  // namespace morvane::sim
