// --optimize on a file written by morvane itself, where one block's choice
// does no better than the parts the designer rounded.
#include <gtest/gtest.h>

#include "tests/sim/sim_run.h"

namespace morvane::sim {
namespace {

// When the choice passes fewer of the check's trials than the file's parts,
// the block keeps its parts, byte for byte, and the comment leaves it out.
TEST(OptimizeDesigned, ABlockWhoseChoiceDoesNoBetterKeepsItsParts) {
  TemporaryDirectory dir;
  PipeRun design = RunWithInput(MORVANE_BINARY, "L\n4\n10\n50000\nN\nC\nl4\nQ\n", {dir.path()});
  ASSERT_EQ(design.exit_status, 0) << design.err;
  const std::string original = ReadFileBytes(dir / "L4.CKT");
  PipeRun run = RunWithInput(MORVANE_SIM_BINARY, "", {},
                             {dir / "L4.CKT", "--optimize", dir / "out.ckt", "--keep-capacitors"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find("Block FSV5 (E24, 5 %): re-chosen"), std::string::npos) << run.out;
  ASSERT_NE(run.out.find("Block FSV1 (E96, 1 %): kept"), std::string::npos) << run.out;
  const std::string written = ReadFileBytes(dir / "out.ckt");
  EXPECT_EQ(BlockText(written, "FSV1"), BlockText(original, "FSV1"));
  EXPECT_FALSE(BlockText(original, "FSV1").empty());
  EXPECT_NE(BlockText(written, "FSV5"), BlockText(original, "FSV5"));
  EXPECT_NE(written.find("* morvane-sim --optimize: standard parts of FSV5 re-chosen for"),
            std::string::npos);
  // The kept block's yield after is its yield before, on the same trials.
  std::size_t kept = run.out.find("Block FSV1");
  std::size_t before = run.out.find("yield before ", kept),
              after = run.out.find("yield after  ", kept);
  ASSERT_NE(after, std::string::npos);
  EXPECT_EQ(run.out.substr(before + 13, 40), run.out.substr(after + 13, 40));
}

}  // namespace
}  // namespace morvane::sim
