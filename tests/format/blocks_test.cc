#include "format/blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane::format {
namespace {

// The exact block is the last one named FILT, in any case; a file without
// one compares with its first block.
TEST(BlocksTest, TheExactBlockIsTheLastFiltElseTheFirst) {
  struct Case {
    std::vector<std::string> names;
    std::size_t exact;
  };
  const std::vector<Case> cases = {
      {{"FILT", "FSV5", "FSV1"}, 0},  // as morvane writes them
      {{"FSV5", "FSV1", "FILT"}, 2},
      {{"FSV5", "filt", "FSV1"}, 1},
      {{"FILT", "FSV1", "Filt"}, 2},                     // the last of two
      {{"FSV5", "FSV1"}, 0},                             // none: the first
      {{"FILT", "FILTER", "FIL", " FILT", "FILT2"}, 0},  // no near name counts
      {{}, 0},
  };
  const auto itself = [](const std::string& name) -> const std::string& { return name; };
  for (const Case& c : cases)
    EXPECT_EQ(ExactBlockIndex(c.names, itself), c.exact) << ::testing::PrintToString(c.names);
}

TEST(BlocksTest, TheExactNameIsFiltInAnyCase) {
  static_assert(IsExactBlockName("FILT") && IsExactBlockName("filt") && IsExactBlockName("fIlT"));
  static_assert(!IsExactBlockName("FSV5") && !IsExactBlockName("FIL") && !IsExactBlockName(""));
  static_assert(!IsExactBlockName("FILT ") && !IsExactBlockName("F1LT"));
  // Only ASCII letters fold: a byte above 0x7F next to "ILT" is not an F.
  EXPECT_FALSE(IsExactBlockName("\xC6ILT"));
  EXPECT_TRUE(IsExactBlockName(kExactBlock));
}

}  // namespace
}  // namespace morvane::format
