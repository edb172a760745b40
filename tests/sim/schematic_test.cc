// The schematic as a reader gets it: well-formed SVG; every part of every
// block drawn once with its designator and value; every text inside the
// picture and clear of every other; a block it cannot draw faithfully
// refused, naming the block and the stage.
#include "sim/report/schematic.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "sim/read/circuit_reader.h"
#include "sim/read/engineering_text.h"
#include "sim/read/errors.h"
#include "sim/solve/designators.h"
#include "tests/sim/design_fixture.h"
#include "tests/sim/output_checks.h"

namespace morvane::sim {
namespace {

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

bool Overlap(const TextBox& a, const TextBox& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The texts of each block's group, in document order.
std::vector<std::vector<std::string>> BlockTexts(const std::string& svg) {
  std::vector<testing::XmlElement> elements;
  EXPECT_EQ(testing::XmlProblem(svg, &elements), "");
  std::vector<std::vector<std::string>> blocks;
  bool inside = false;
  for (const testing::XmlElement& element : elements) {
    if (element.depth == 1) {
      inside = element.name == "g" && element.attributes.count("class") &&
               element.attributes.at("class") == "block";
      if (inside) blocks.emplace_back();
    } else if (inside && element.name == "text") {
      blocks.back().push_back(element.text);
    }
  }
  return blocks;
}

void CheckPicture(const CircuitFile& file, const SchematicPicture& picture) {
  const std::vector<std::vector<std::string>> texts = BlockTexts(picture.svg);
  ASSERT_EQ(texts.size(), file.blocks.size());
  ASSERT_EQ(picture.blocks.size(), file.blocks.size());
  for (std::size_t b = 0; b < file.blocks.size(); ++b) {
    const Block& block = file.blocks[b];
    SCOPED_TRACE(block.name);
    const std::vector<std::string> designators = Designators(block);
    // Each part of the block, by designator, once in the texts, its value
    // right after it; the op-amps with nothing after them but their note.
    std::map<std::string, int> seen;
    for (const std::string& text : texts[b]) ++seen[text];
    for (std::size_t p = 0; p < block.parts.size(); ++p) {
      const Part& part = block.parts[p];
      if (part.kind == PartKind::kShort) continue;
      ASSERT_FALSE(designators[p].empty()) << part.line;
      EXPECT_EQ(seen[designators[p]], 1) << designators[p];
      if (part.kind == PartKind::kOpAmp) continue;
      const std::string value =
          EngineeringText(part.value, part.kind == PartKind::kResistor ? kOhmUnit : kFaradUnit);
      const auto at = std::find(texts[b].begin(), texts[b].end(), designators[p]);
      ASSERT_NE(at, texts[b].end());
      ASSERT_NE(at + 1, texts[b].end());
      EXPECT_EQ(*(at + 1), value) << designators[p];
    }
  }
  // Inside the picture, and no text over another.
  for (std::size_t i = 0; i < picture.texts.size(); ++i) {
    const TextBox& box = picture.texts[i];
    EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= picture.width &&
                box.bottom <= picture.height)
        << "'" << box.text << "' at " << box.left << ".." << box.right << " x " << box.top << ".."
        << box.bottom << " on " << picture.width << " x " << picture.height;
    for (std::size_t j = i + 1; j < picture.texts.size(); ++j)
      EXPECT_FALSE(Overlap(box, picture.texts[j]))
          << "'" << box.text << "' and '" << picture.texts[j].text << "'";
  }
}

TEST(Schematic, EveryPartOnceWithItsValueAndNoTextOverAnother) {
  for (char kind : {'L', 'H'})
    for (int stages : {1, 2, 4})
      for (double gain : {1.0, 10.0}) {
        std::ostringstream trace;
        trace << kind << stages << " gain " << gain;
        SCOPED_TRACE(trace.str());
        const CircuitFile file =
            ReadCircuit(testing::DesignedCircuitFile({kind, stages, gain, 1000}), "design.ckt");
        const SchematicPicture picture = DrawSchematic(file);
        CheckPicture(file, picture);
        std::ostringstream title;
        title << "FILT exact: " << stages << (stages == 1 ? " stage, " : " stages, ")
              << (kind == 'L' ? "low-pass" : "high-pass");
        EXPECT_EQ(picture.blocks[0].title, title.str());
        EXPECT_EQ(picture.blocks[1].title.rfind("FSV5 E24 5 %: ", 0), 0u);
        EXPECT_EQ(picture.blocks[2].title.rfind("FSV1 E96 1 %: ", 0), 0u);
      }
}

// The values as they are written: the two-stage G = 10 low-pass's exact
// block as the designer's listing gives it, an op-amp's gain-bandwidth as
// its note, and a long odd file name cut to the picture.
TEST(Schematic, ValuesInEngineeringFormAndTheOpAmpsModel) {
  CircuitFile file = ReadCircuit(testing::DesignedCircuitFile({'L', 2, 10, 1000}),
                                 std::string(400, 'x') + "\x1b[2J.ckt");
  ApplyOpAmpDefaults(file, 1e6, 0);
  const SchematicPicture picture = DrawSchematic(file);
  CheckPicture(file, picture);
  const std::vector<std::string> texts = BlockTexts(picture.svg).front();
  for (const char* expected : {"R1.1", "22.36 k\xCE\xA9", "C1.1", "22 nF", "U2", "GBW 1 MHz"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
  EXPECT_EQ(picture.svg.find('\x1b'), std::string::npos);
}

// A stage with a part the designer never writes, and stages that are not
// one chain from input to output: refused, the block and stage named.
TEST(Schematic, ABlockItCannotDrawFaithfullyIsRefused) {
  const std::string designed = testing::DesignedCircuitFile({'L', 2, 10, 1000});
  struct Case {
    std::string circuit;
    std::string message;
  };
  // FSV5's stage 1 with a load resistor at its output; FSV1's stage 2 fed
  // from the block's input instead of stage 1's output.
  auto block_start = [&](int n) {
    std::size_t at = designed.find("BLK");
    for (int k = 1; k < n; ++k) at = designed.find("BLK", at + 3);
    return at;
  };
  std::string loaded = designed;
  loaded.insert(loaded.find("   OPA", block_start(2)), "   RES 14  0 R=10k\r\n");
  const std::size_t stage2 = designed.find("* Stage 2", block_start(3));
  std::string parallel = designed.substr(0, stage2);
  parallel.append(Replace(designed.substr(stage2), "RES 14  22", "RES 4  22"));
  for (const Case& c : {Case{loaded, "block FSV5, Stage 1: not a Sallen-Key stage"},
                        Case{parallel, "block FSV1, Stage 2 takes its input from node 4"}}) {
    const CircuitFile file = ReadCircuit(c.circuit, "design.ckt");
    try {
      DrawSchematic(file);
      ADD_FAILURE() << "drawn: " << c.message;
    } catch (const CircuitError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).rfind("--schematic", 0), std::string::npos);
      EXPECT_GT(error.line(), 0);
    }
  }
}

}  // namespace
}  // namespace morvane::sim
