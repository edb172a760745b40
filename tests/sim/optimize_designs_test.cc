// --optimize on files written by morvane itself: the designs a user meets
// first, and what a designer would expect of the parts chosen for them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "sim/read/circuit_reader.h"
#include "sim/read/run_defaults.h"
#include "sim/read/sweep_points.h"
#include "sim/read/text_util.h"
#include "sim/study/block_noise.h"
#include "tests/sim/optimize_check.h"
#include "tests/sim/output_checks.h"
#include "tests/sim/sim_run.h"
#include "tests/sim/tool_path.h"

namespace morvane::sim {
namespace {

using testing::ReportedBlock;
using testing::ReportedBlocks;

// The circuit file morvane writes for `answers` (kind, stages, gain, Fc),
// named NAME.CKT in `dir`.
std::string Designed(const TemporaryDirectory& dir, const std::string& answers,
                     const std::string& name) {
  PipeRun design = RunWithInput(MORVANE_BINARY, answers + "N\nC\n" + name + "\nQ\n", {dir.path()});
  EXPECT_EQ(design.exit_status, 0) << design.err;
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return dir / (upper + ".CKT");
}

PipeRun Optimize(const std::string& input, const std::string& output,
                 std::vector<std::string> extra = {}) {
  std::vector<std::string> arguments = {input, "--optimize", output};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return RunWithInput(MORVANE_SIM_BINARY, "", {}, arguments);
}

const ReportedBlock& Reported(const std::vector<ReportedBlock>& blocks, const std::string& name) {
  for (const ReportedBlock& block : blocks)
    if (block.name == name) return block;
  static const ReportedBlock none;
  ADD_FAILURE() << "no block " << name;
  return none;
}

// The four-stage unity-gain low-pass at 1 kHz: its 1 % block passes every
// trial, so nothing is gained; its stage 4 misses the sweep bound a little
// (0.095 dB against 0.086), so a faithful choice within the defaults may
// repair it, and says so. Never the 1 MΩ and 100 pF a yield alone chose.
TEST(OptimizeDesigns, TheUnityGainFourStageLowPassIsKeptOrRepairedWithinTheDefaults) {
  TemporaryDirectory dir;
  const std::string input = Designed(dir, "L\n4\n1\n1000\n", "lp8");
  PipeRun run = Optimize(input, dir / "out.ckt");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::vector<ReportedBlock> blocks = ReportedBlocks(run.out);
  const ReportedBlock& fsv1 = Reported(blocks, "FSV1");
  const bool kept = fsv1.outcome == "kept: no significant gain";
  const bool repaired = fsv1.outcome.rfind(
                            "repaired: the file's Stage 4 strays 0.0946 dB from the exact stage "
                            "over the sweep, beyond 0.0864 dB",
                            0) == 0;
  EXPECT_TRUE(kept || repaired) << fsv1.outcome;
  EXPECT_EQ(fsv1.before, 10000);
  const CircuitFile written = ReadCircuit(ReadFileBytes(dir / "out.ckt"), "out.ckt");
  EXPECT_EQ(testing::BrokenRule(*written.find("FSV1"), {"E96"}), "");
  if (repaired) {
    EXPECT_EQ(fsv1.after, 10000);
  }
}

// The four-stage high-pass at 100 Hz of gain 10 and the two-stage low-pass
// of gain 10: no resistor above 100 kΩ, R3 || R4 within 1.5 of the + input's
// resistance in every stage, the RMS output noise within 1 dB of the file's
// parts', and the yield before and after with its test.
TEST(OptimizeDesigns, HighGainDesignsGetBalancedPartsWithinTheDefaults) {
  TemporaryDirectory dir;
  for (const char* answers : {"H\n4\n10\n100\n", "L\n2\n10\n1000\n"}) {
    SCOPED_TRACE(answers);
    const std::string input = Designed(dir, answers, "d");
    PipeRun run = Optimize(input, dir / "out.ckt", {"--trials", "4000", "--bom", dir / "bom.csv"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // The list to order from: every part counted once, each line its
    // quantity and as many designators.
    std::string problem;
    const auto rows = testing::CsvRecords(ReadFileBytes(dir / "bom.csv"), problem);
    ASSERT_EQ(problem, "");
    int counted = 0;
    for (std::size_t r = 1; r < rows.size(); ++r) {
      ASSERT_EQ(rows[r].size(), 11u);
      EXPECT_EQ(SplitWords(rows[r][8]).size(), static_cast<std::size_t>(std::stoi(rows[r][7])));
      counted += std::stoi(rows[r][7]);
    }
    const CircuitFile written = ReadCircuit(ReadFileBytes(dir / "out.ckt"), "out.ckt");
    const CircuitFile file = ReadCircuit(ReadFileBytes(input), "in.ckt");
    const std::vector<double> sweep = AllPoints(file.sweep);
    const NoiseBand band{sweep.front(), sweep.back()};
    auto noise = [&](const CircuitFile& circuit, const std::string& name) {
      const BlockModel model = BuildBlockModel(*circuit.find(name), circuit.name);
      return RmsOutputNoise(model, model.nominal, band, kDefaultTemperatureK);
    };
    const std::vector<ReportedBlock> blocks = ReportedBlocks(run.out);
    ASSERT_EQ(blocks.size(), 2u) << run.out;
    for (const ReportedBlock& block : blocks) {
      SCOPED_TRACE(block.name + ": " + block.outcome);
      EXPECT_TRUE(block.changed());
      EXPECT_LE(20 * std::log10(noise(written, block.name) / noise(file, block.name)),
                kDefaultNoiseMarginDb);
      EXPECT_EQ(
          testing::BrokenRule(*written.find(block.name), {block.name == "FSV5" ? "E24" : "E96"}),
          "");
      EXPECT_GT(block.before, 0);
      EXPECT_GT(block.after, block.before);
      EXPECT_NE(block.test.find(" only with the file's parts: p = "), std::string::npos)
          << block.test;
    }
    int parts = 0;
    for (const Block& block : written.blocks)
      for (const Part& part : block.parts)
        parts += part.kind == PartKind::kResistor || part.kind == PartKind::kCapacitor;
    EXPECT_EQ(counted, parts);
  }
}

// With the file's capacitors kept, designs whose stages have no faithful
// choice with them still get a file and status 0: each block is re-chosen
// within the rules or kept, byte for byte, and named.
TEST(OptimizeDesigns, KeepingTheCapacitorsNeverRefusesTheRun) {
  TemporaryDirectory dir;
  for (const char* answers :
       {"H\n4\n10\n100\n", "L\n4\n1\n1000\n", "H\n2\n1\n15\n", "H\n1\n100\n1000\n"}) {
    SCOPED_TRACE(answers);
    const std::string input = Designed(dir, answers, "k");
    const std::string original = ReadFileBytes(input);
    PipeRun run = Optimize(input, dir / "out.ckt", {"--keep-capacitors", "--trials", "2000"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string text = ReadFileBytes(dir / "out.ckt");
    const CircuitFile before = ReadCircuit(original, "in"), written = ReadCircuit(text, "out");
    const std::vector<ReportedBlock> blocks = ReportedBlocks(run.out);
    ASSERT_EQ(blocks.size(), 2u) << run.out;
    for (const ReportedBlock& block : blocks) {
      SCOPED_TRACE(block.name + ": " + block.outcome);
      if (block.changed()) {
        EXPECT_EQ(testing::BrokenRule(*written.find(block.name),
                                      {block.name == "FSV5" ? "E24" : "E96", 1e3, 100e3, 0, 1}),
                  "");
        const Block& now = *written.find(block.name);
        const Block& old = *before.find(block.name);
        for (std::size_t p = 0; p < now.parts.size(); ++p)
          if (now.parts[p].kind == PartKind::kCapacitor) {
            EXPECT_EQ(now.parts[p].value, old.parts[p].value);
          }
      } else {
        EXPECT_EQ(BlockText(text, block.name), BlockText(original, block.name));
        if (block.outcome == "kept: no faithful choice under the rules") {
          EXPECT_NE(run.err.find("morvane-sim: warning: block " + block.name + " kept: "),
                    std::string::npos)
              << run.err;
        }
      }
    }
  }
}

// A one-stage low-pass of gain 1.5 at 37 Hz: with its capacitors kept, the
// file's 5 % parts stray 0.449 dB from the exact stage, beyond the 0.424 dB
// bound; a faithful choice at least as good replaces them. Its 1 % block
// gains nothing: it keeps its parts, byte for byte, and the comment leaves it
// out.
TEST(OptimizeDesigns, UnfaithfulFilePartsAreReplacedAndABlockWithNoGainKeepsItsParts) {
  TemporaryDirectory dir;
  const std::string input = Designed(dir, "L\n1\n1.5\n37\n", "d1");
  const std::string original = ReadFileBytes(input);
  PipeRun run = Optimize(input, dir / "out.ckt", {"--keep-capacitors"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::vector<ReportedBlock> blocks = ReportedBlocks(run.out);
  const ReportedBlock& fsv5 = Reported(blocks, "FSV5");
  EXPECT_TRUE(fsv5.changed()) << fsv5.outcome;
  EXPECT_GE(fsv5.after, fsv5.before);
  EXPECT_NE(run.out.find("    over the sweep      0.4488 dB     "), std::string::npos) << run.out;
  const ReportedBlock& fsv1 = Reported(blocks, "FSV1");
  EXPECT_EQ(fsv1.outcome, "kept: no significant gain");
  EXPECT_EQ(fsv1.after, -1);
  EXPECT_GT(fsv1.tested, 0);
  EXPECT_NE(fsv1.test.find("not significant at 95 %"), std::string::npos) << fsv1.test;
  const std::string written = ReadFileBytes(dir / "out.ckt");
  EXPECT_EQ(BlockText(written, "FSV1"), BlockText(original, "FSV1"));
  EXPECT_FALSE(BlockText(original, "FSV1").empty());
  EXPECT_NE(written.find("* morvane-sim --optimize: standard parts of FSV5 re-chosen for"),
            std::string::npos);
}

// The RMS output noise the margin weighs, before and after, is ngspice's:
// its .noise analysis of the --spice export of the file and of the written
// file, its densities integrated over the band, within 0.1 dB. The one-stage
// gain-2 low-pass at 100 Hz has a louder choice passed over for its 5 %
// block, so the figure after is that of a choice the margin let through.
TEST(OptimizeDesigns, TheNoiseItWeighsIsNgspicesNoise) {
  MORVANE_NGSPICE_OR_SKIP(ngspice);
  TemporaryDirectory dir;
  const std::string input = Designed(dir, "L\n1\n2\n100\n", "quiet");
  PipeRun run = Optimize(input, dir / "out.ckt", {"--trials", "2000", "--json"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find("\"passed_over\":"), std::string::npos);
  // The RMS of each block's onoise table of the netlist of `file`.
  auto ngspice_rms = [&](const std::string& file) {
    const std::string netlist = file + ".cir";
    PipeRun exported =
        RunWithInput(MORVANE_SIM_BINARY, "", {}, {file, "--trials", "0", "--spice", netlist});
    EXPECT_EQ(exported.exit_status, 0) << exported.err;
    PipeRun spice = RunWithInput(ngspice, "", {dir.path()}, {"-b", netlist});
    EXPECT_EQ(spice.exit_status, 0) << spice.err;
    std::map<std::string, double> rms;
    std::istringstream lines(spice.out);
    std::string line, block;
    double last_hz = 0, last_power = 0;
    while (std::getline(lines, line)) {
      const std::vector<std::string> words = SplitWords(line);
      if (words.size() >= 3 && words[0] == "Index") {
        std::string name = words[2];
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        block = name.rfind("ONOISE_", 0) == 0 ? name.substr(7) : "";
        last_hz = 0;
        continue;
      }
      if (block.empty() || words.size() != 3 || !ParseNumber(words[0])) continue;
      const auto hz = ParseNumber(words[1]), density = ParseNumber(words[2]);
      if (!hz || !density) continue;
      const double power = *density * *density;
      if (last_hz > 0 && *hz > last_hz) rms[block] += PowerLawIntegral(last_hz, last_power, *hz, power);
      last_hz = *hz;
      last_power = power;
    }
    for (auto& [name, total] : rms) total = std::sqrt(total);
    return rms;
  };
  const std::map<std::string, double> before = ngspice_rms(input);
  const std::map<std::string, double> after = ngspice_rms(dir / "out.ckt");
  int compared = 0;
  for (const char* name : {"FSV5", "FSV1"}) {
    SCOPED_TRACE(name);
    const std::size_t at = run.out.find(std::string("\"name\":\"") + name + "\"");
    ASSERT_NE(at, std::string::npos);
    // The block's figure for `key` in the JSON report.
    auto figure = [&](const std::string& key) {
      const std::size_t k = run.out.find("\"" + key + "\":", at) + key.size() + 3;
      return ParseNumber(run.out.substr(k, run.out.find_first_of(",}", k) - k)).value_or(NAN);
    };
    ASSERT_TRUE(before.count(name) && after.count(name));
    EXPECT_LE(std::fabs(20 * std::log10(figure("before_rms_v") / before.at(name))), 0.1);
    EXPECT_LE(std::fabs(20 * std::log10(figure("after_rms_v") / after.at(name))), 0.1);
    EXPECT_LE(20 * std::log10(after.at(name) / before.at(name)), kDefaultNoiseMarginDb + 0.1);
    ++compared;
  }
  EXPECT_EQ(compared, 2);
}

}  // namespace
}  // namespace morvane::sim
