// Any bytes as a circuit file for morvane-sim: the reader either gives a
// checked circuit or a circuit error located in the file, never a crash, a
// hang or any other exception; and every file it accepts gives JSON that
// parses back, a well-formed SVG, CSV whose rows all have the header's
// columns, and a printable text report.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "sim/read/circuit_reader.h"
#include "sim/read/errors.h"
#include "sim/report/csv_export.h"
#include "sim/report/html_page.h"
#include "sim/report/json_report.h"
#include "sim/report/schematic.h"
#include "sim/report/safe_text.h"
#include "sim/report/svg_plot.h"
#include "sim/report/text_report.h"
#include "sim/study/analysis.h"
#include "tests/sim/output_checks.h"

namespace morvane {
namespace {

// Reads the input as a circuit and checks the outcome in two stages. The entry point counts the
// lines, so that the line numbers of parts, blocks and errors can be held against the file's
// length. An accepted circuit first passes CheckCircuit, which goes down from blocks to parts and
// stages, then to the sweep and the optional check windows. Only a circuit within SmallEnough's
// limits goes on to CheckOutputs, which runs the analysis once and hands that one result to the
// four writers.
constexpr const char* kFileName = "FUZZ.CKT";

bool OnALine(int line, int lines) { return line >= 1 && line <= lines; }

void CheckPart(const sim::Part& part, int lines) {
  FuzzCheck(OnALine(part.line, lines), "a part comes from a line of the file");
  // The count is settled before nodes[0] and nodes[1] are read further down, so both exist there.
  const std::size_t nodes = part.kind == sim::PartKind::kOpAmp ? 3 : 2;
  FuzzCheck(part.nodes.size() == nodes, "a part has its nodes");
  if (part.kind == sim::PartKind::kOpAmp) {
    FuzzCheck(part.value > 0 && std::isfinite(part.value), "an op-amp has a positive finite gain");
    FuzzCheck(part.input_resistance >= 0 && part.output_resistance >= 0,
              "op-amp resistances are not negative");
    return;
  }
  FuzzCheck(part.nodes[0] != part.nodes[1], "a two-ended part joins two different nodes");
  // A short leaves here, so its value and tolerance are held to no rule; its two nodes still have
  // to differ.
  if (part.kind == sim::PartKind::kShort) return;
  FuzzCheck(part.value > 0 && std::isfinite(part.value),
            "a resistor or capacitor has a positive finite value");
  // A tolerance of 5 percent is 0.05 here. Below 1, value * (1 - tolerance) stays above zero.
  FuzzCheck(part.tolerance >= 0 && part.tolerance < 1, "a tolerance is a fraction below one");
}

void CheckBlock(const sim::Block& block, int lines) {
  FuzzCheck(!block.name.empty(), "a block has a name");
  // The closing line needs no lower bound of its own: being greater than a line that is at least
  // 1, it is at least 2.
  FuzzCheck(
      OnALine(block.line, lines) && block.closing_line > block.line && block.closing_line <= lines,
      "a block's closing line follows its BLK line");
  FuzzCheck(block.input != block.output, "a block's input and output differ");
  for (const sim::Part& part : block.parts) CheckPart(part, lines);
  for (const sim::StageMark& stage : block.stages) {
    // Equality is allowed: in a block of 3 parts, 0 to 3 pass, and 3 marks a stage with no part
    // after it.
    FuzzCheck(stage.first_part <= block.parts.size(),
              "a stage starts at a part of its block or at its end");
  }
}

// What the solver relies on once the reader has accepted a file.
void CheckCircuit(const sim::CircuitFile& file, int lines) {
  FuzzCheck(!file.blocks.empty(), "an accepted file has a block");
  for (const sim::Block& block : file.blocks) CheckBlock(block, lines);
  const sim::Sweep& sweep = file.sweep;
  FuzzCheck(sweep.has_range || !sweep.extra.empty(), "there is something to sweep");
  if (sweep.has_range) {
    // A NaN start or stop fails as well, because these comparisons are false for NaN.
    FuzzCheck(
        sweep.start > 0 && sweep.stop > sweep.start && sweep.points >= 2 && sweep.points <= 100000,
        "a sweep range runs upwards over a bounded number of points");
  }
  FuzzCheck(std::all_of(sweep.extra.begin(), sweep.extra.end(),
                        [](double f) { return f > 0 && std::isfinite(f); }),
            "single frequencies are positive and finite");
  if (file.stat) {
    FuzzCheck(file.find(file.stat->block) != nullptr, "the checked block exists");
    FuzzCheck(!file.stat->windows.empty(), "a check has a window");
    for (const sim::Window& window : file.stat->windows) {
      // low_db may equal high_db, which leaves a window of a single gain value.
      FuzzCheck(window.frequency > 0 && window.low_db <= window.high_db,
                "a window is a frequency and a gain range");
    }
  }
}

// Small enough that a run stays quick: the outputs' validity does not
// depend on the circuit's size.
bool SmallEnough(const sim::CircuitFile& file) {
  std::size_t parts = 0;
  for (const sim::Block& block : file.blocks) parts += block.parts.size();
  // The limit on points is tighter than the reader's: a sweep of 401 points passes CheckCircuit,
  // which allows 100000, but skips the outputs.
  return file.blocks.size() <= 6 && parts <= 60 && file.sweep.points <= 400 &&
         file.sweep.extra.size() <= 20;
}

void CheckOutputs(const sim::CircuitFile& file) {
  sim::AnalysisOptions options;
  options.monte_carlo.trials = 8;
  options.plot = true;
  options.spread_trials = 4;
  options.threads = 1;
  sim::Analysis analysis;
  try {
    analysis = sim::Analyze(file, options, nullptr);
  } catch (const sim::CircuitError&) {
    return;  // a block that cannot be solved is reported, not written
  }
  FuzzCheck(sim::testing::JsonProblem(sim::JsonReport(analysis, file, "fuzz")).empty(),
            "the JSON report parses back");
  FuzzCheck(sim::testing::XmlProblem(sim::GainPlotSvg(analysis)).empty(),
            "the plot is well-formed XML");
  try {
    FuzzCheck(sim::testing::XmlProblem(sim::SchematicSvg(file)).empty(),
              "the schematic is well-formed XML");
  } catch (const sim::CircuitError&) {
    // a block it cannot draw faithfully is refused, not drawn
  }
  const std::string page = sim::HtmlPage(analysis, file, "fuzz");
  const std::string doctype = "<!DOCTYPE html>\n";
  FuzzCheck(page.rfind(doctype, 0) == 0 &&
                sim::testing::XmlProblem("<?xml version=\"1.0\"?>\n" + page.substr(doctype.size()))
                    .empty(),
            "the page is well-formed");
  const std::string report = sim::TextReport(analysis);
  FuzzCheck(sim::PrintableText(report) == report, "the text report is printable");
  std::string problem;
  const auto records = sim::testing::CsvRecords(sim::SweepCsv(analysis), problem);
  FuzzCheck(problem.empty(), "the CSV reads back");
  FuzzCheck(records.size() == analysis.frequencies.size() + 1, "the CSV has a row per frequency");
  // frequency, dB and degrees per block, the ideal pair, the exact block's group delay,
  // a noise density per block
  const std::size_t columns =
      1 + 2 * analysis.blocks.size() + (analysis.has_ideal ? 2 : 0) + 1 + analysis.blocks.size();
  for (const auto& record : records)
    FuzzCheck(record.size() == columns, "every CSV row has the header's columns");
}

}  // namespace
}  // namespace morvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // One more than the line feeds: "a\nb" has 2 lines and "a\nb\n" counts as 3, so a line number
  // just past the last feed is still within the file. Empty input has 1.
  const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  morvane::sim::CircuitFile file;
  try {
    file = morvane::sim::ReadCircuit(text, morvane::kFileName);
  } catch (const morvane::sim::CircuitError& error) {
    morvane::FuzzCheck(error.file() == morvane::kFileName, "the error names the file");
    morvane::FuzzCheck(error.line() >= 0 && error.line() <= lines,
                       "the error names a line of the file, or none");
    morvane::FuzzCheck(*error.what() != '\0', "the error says what is wrong");
    return 0;
  }
  morvane::CheckCircuit(file, lines);
  if (morvane::SmallEnough(file)) morvane::CheckOutputs(file);
  return 0;
}
