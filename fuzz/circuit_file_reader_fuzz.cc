// Any bytes as a circuit file for morvane-sim: the reader either gives a
// checked circuit or a circuit error located in the file, never a crash, a
// hang or any other exception.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "sim/read/circuit_reader.h"
#include "sim/read/errors.h"

namespace morvane {
namespace {

constexpr const char* kFileName = "FUZZ.CKT";

bool OnALine(int line, int lines) { return line >= 1 && line <= lines; }

void CheckPart(const sim::Part& part, int lines) {
  FuzzCheck(OnALine(part.line, lines), "a part comes from a line of the file");
  const std::size_t nodes = part.kind == sim::PartKind::kOpAmp ? 3 : 2;
  FuzzCheck(part.nodes.size() == nodes, "a part has its nodes");
  if (part.kind == sim::PartKind::kOpAmp) {
    FuzzCheck(part.value > 0 && std::isfinite(part.value), "an op-amp has a positive finite gain");
    FuzzCheck(part.input_resistance >= 0 && part.output_resistance >= 0, "op-amp resistances are not negative");
    return;
  }
  FuzzCheck(part.nodes[0] != part.nodes[1], "a two-ended part joins two different nodes");
  if (part.kind == sim::PartKind::kShort) return;
  FuzzCheck(part.value > 0 && std::isfinite(part.value), "a resistor or capacitor has a positive finite value");
  FuzzCheck(part.tolerance >= 0 && part.tolerance < 1, "a tolerance is a fraction below one");
}

void CheckBlock(const sim::Block& block, int lines) {
  FuzzCheck(!block.name.empty(), "a block has a name");
  FuzzCheck(OnALine(block.line, lines) && block.closing_line > block.line && block.closing_line <= lines,
            "a block's closing line follows its BLK line");
  FuzzCheck(block.input != block.output, "a block's input and output differ");
  for (const sim::Part& part : block.parts) CheckPart(part, lines);
  for (const sim::StageMark& stage : block.stages) {
    FuzzCheck(stage.first_part <= block.parts.size(), "a stage starts at a part of its block or at its end");
  }
}

// What the solver relies on once the reader has accepted a file.
void CheckCircuit(const sim::CircuitFile& file, int lines) {
  FuzzCheck(!file.blocks.empty(), "an accepted file has a block");
  for (const sim::Block& block : file.blocks) CheckBlock(block, lines);
  const sim::Sweep& sweep = file.sweep;
  FuzzCheck(sweep.has_range || !sweep.extra.empty(), "there is something to sweep");
  if (sweep.has_range) {
    FuzzCheck(sweep.start > 0 && sweep.stop > sweep.start && sweep.points >= 2 && sweep.points <= 100000,
              "a sweep range runs upwards over a bounded number of points");
  }
  FuzzCheck(std::all_of(sweep.extra.begin(), sweep.extra.end(), [](double f) { return f > 0 && std::isfinite(f); }),
            "single frequencies are positive and finite");
  if (file.stat) {
    FuzzCheck(file.find(file.stat->block) != nullptr, "the checked block exists");
    FuzzCheck(!file.stat->windows.empty(), "a check has a window");
    for (const sim::Window& window : file.stat->windows) {
      FuzzCheck(window.frequency > 0 && window.low_db <= window.high_db, "a window is a frequency and a gain range");
    }
  }
}

}  // namespace
}  // namespace morvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  try {
    morvane::CheckCircuit(morvane::sim::ReadCircuit(text, morvane::kFileName), lines);
  } catch (const morvane::sim::CircuitError& error) {
    morvane::FuzzCheck(error.file() == morvane::kFileName, "the error names the file");
    morvane::FuzzCheck(error.line() >= 0 && error.line() <= lines, "the error names a line of the file, or none");
    morvane::FuzzCheck(*error.what() != '\0', "the error says what is wrong");
  }
  return 0;
}
