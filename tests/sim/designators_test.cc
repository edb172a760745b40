// The names every output gives a block's parts: stage and role for the
// designer's stages, the line for anything else.
#include "sim/solve/designators.h"

#include <gtest/gtest.h>

#include "sim/read/circuit_reader.h"
#include "tests/sim/design_fixture.h"

namespace morvane::sim {
namespace {

// Stage 2 of the designer's low-pass with gain is R2.1 R2.2 C2.1 U2 C2.2
// R2.3 R2.4 in the order written (stage, then the role's number); a
// unity-gain high-pass stage has no R3 or R4, and its short, a wire, has no
// designator.
TEST(Designators, NameTheDesignersPartsByStageAndRole) {
  struct Case {
    testing::DesignRequest design;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{'L', 2, 10, 1000},
       {"R1.1", "R1.2", "C1.1", "U1", "C1.2", "R1.3", "R1.4", "R2.1", "R2.2", "C2.1", "U2", "C2.2",
        "R2.3", "R2.4"}},
      {{'H', 1, 1, 1000}, {"C1.1", "C1.2", "R1.1", "U1", "R1.2", ""}},
  };
  for (const Case& c : cases) {
    CircuitFile file = ReadCircuit(testing::DesignedCircuitFile(c.design), "t.ckt");
    for (const Block& block : file.blocks) EXPECT_EQ(Designators(block), c.want) << block.name;
  }
}

// A stage with a part the designer never writes keeps line-based names for
// all of its parts, so nothing is given a role it does not play; the stage
// beside it keeps its designators.
TEST(Designators, AHandWrittenStageIsNamedByLine) {
  CircuitFile file = ReadCircuit(testing::DesignedCircuitFile({'L', 2, 10, 1000}), "t.ckt");
  Block block = file.blocks.front();
  Part extra = block.parts[0];
  extra.line = 999;
  extra.nodes = {"12", "0"};
  block.parts.insert(block.parts.begin() + 2, extra);  // inside stage 1
  for (std::size_t k = 1; k < block.stages.size(); ++k) ++block.stages[k].first_part;
  const std::vector<std::string> names = Designators(block);
  for (std::size_t p = 0; p < 8; ++p) EXPECT_EQ(names[p], "") << p;
  EXPECT_EQ(names[8], "R2.1");
  EXPECT_EQ(PartLabel(block.parts[2], names[2]), "RES at line 999");
  EXPECT_EQ(PartLabel(block.parts[8], names[8]),
            "R2.1 (line " + std::to_string(block.parts[8].line) + ")");
}

}  // namespace
}  // namespace morvane::sim
