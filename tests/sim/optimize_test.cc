// morvane-sim --optimize as a user runs it: the parts it writes, the file it
// writes them into, the yields it claims, and what it refuses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "format/series.h"
#include "sim/read/circuit_reader.h"
#include "sim/read/text_util.h"
#include "tests/sim/design_fixture.h"
#include "tests/sim/sim_run.h"
#include "tests/sim/tool_path.h"

namespace morvane::sim {
namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// True when the mantissa of value is an entry of the series (checked
// against the designer's own tables, not the simulator's copy of them).
bool InSeries(double value, const format::Series& series) {
  double mantissa = value / std::pow(10.0, std::floor(std::log10(value) + 1e-9));
  for (int i = 1; i <= series.HighestIndex(); ++i)
    if (std::fabs(mantissa / series(i) - 1) < 1e-6) return true;
  return false;
}

// The number after each `label` and the blanks that follow it, in order.
// (No std::regex: g++ 12 warns inside it under the sanitizers.)
std::vector<double> NumbersAfter(const std::string& text, const std::string& label) {
  std::vector<double> numbers;
  for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
    std::size_t start = text.find_first_not_of(' ', at + label.size());
    std::size_t end = text.find_first_not_of("0123456789.", start);
    if (start == std::string::npos || end == start) continue;
    numbers.push_back(std::stod(text.substr(start, end - start)));
  }
  return numbers;
}

// "yield before 11.11 % (1111 of 10000; ..." per block, in report order.
std::vector<int> Passed(const std::string& report, const std::string& which) {
  std::vector<int> passed;
  const std::string label = "yield " + which;
  for (std::size_t at = report.find(label); at != std::string::npos;
       at = report.find(label, at + 1)) {
    const std::size_t line_end = report.find('\n', at);
    const std::size_t open = report.find(" % (", at);
    if (open == std::string::npos || open > line_end) continue;
    const std::size_t start = open + 4;
    const std::size_t end = report.find_first_not_of("0123456789", start);
    if (end == start || report.compare(end, 4, " of ") != 0) continue;
    passed.push_back(std::stoi(report.substr(start, end - start)));
  }
  return passed;
}

// `text` without every piece that runs from `from` to the next `to`.
std::string Without(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    const std::size_t end = text.find(to, at + from.size());
    if (end == std::string::npos) break;
    text.erase(at, end + to.size() - at);
  }
  return text;
}

struct GridCase {
  char kind;
  int stages;
  double gain, fc;
  std::vector<std::string> extra;  // options
};

TEST(Optimize, WritesFaithfulSeriesPartsNeverWorseAndTheFileReadsBackToTheClaimedYield) {
  const format::Series e12 = format::MakeE12(), e24 = format::MakeE24(), e96 = format::MakeE96();
  const GridCase cases[] = {
      {'L', 2, 10, 1000, {}},
      {'L', 1, 1, 50000, {"--keep-capacitors"}},
      {'H', 3, 100, 10, {}},
      {'L', 3, 2, 1000, {"--keep-capacitors"}},
      {'H', 2, 4, 1000, {}},
      {'L', 4, 100, 1000, {"--r-min", "2k", "--r-max", "470k", "--c-min", "1n", "--c-max", "100n"}},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(std::string(1, c.kind) + " stages " + std::to_string(c.stages) + " gain " +
                 ShortText(c.gain) + " fc " + ShortText(c.fc));
    TemporaryDirectory dir;
    const std::string original = testing::DesignedCircuitFile({c.kind, c.stages, c.gain, c.fc});
    Write(dir / "in.ckt", original);
    std::vector<std::string> arguments = {dir / "in.ckt", "--optimize", dir / "out.ckt", "--trials",
                                          "2000"};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    PipeRun run = Sim(arguments);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string written = ReadFileBytes(dir / "out.ckt");

    EXPECT_EQ(BlockText(written, "FILT"), BlockText(original, "FILT"));
    EXPECT_FALSE(BlockText(written, "FILT").empty());
    // Every line still ends CR LF; one line more than before, a comment.
    std::size_t lines = 0;
    for (std::size_t i = 0; i < written.size(); ++i)
      if (written[i] == '\n') {
        ++lines;
        EXPECT_TRUE(i > 0 && written[i - 1] == '\r') << "line " << lines;
      }
    EXPECT_EQ(lines,
              static_cast<std::size_t>(std::count(original.begin(), original.end(), '\n')) + 1);
    EXPECT_NE(written.find("\r\n* morvane-sim --optimize: "), std::string::npos);
    // Header, sweep and check as they were.
    EXPECT_EQ(written.substr(written.find("\r\nFREQ\r\n")),
              original.substr(original.find("\r\nFREQ\r\n")));

    const bool ranged = !c.extra.empty() && c.extra[0] == "--r-min";
    const double r_low = ranged ? 2e3 : 1e3, r_high = ranged ? 470e3 : 1e6;
    const double c_low = ranged ? 1e-9 : 100e-12, c_high = ranged ? 100e-9 : 1e-6;
    const bool kept = !c.extra.empty() && c.extra[0] == "--keep-capacitors";
    CircuitFile before = ReadCircuit(original, "in.ckt"), after = ReadCircuit(written, "out.ckt");
    ASSERT_EQ(after.blocks.size(), 3u);
    for (std::size_t b = 1; b < 3; ++b) {
      const format::Series& resistors = after.blocks[b].name == "FSV5" ? e24 : e96;
      for (std::size_t p = 0; p < after.blocks[b].parts.size(); ++p) {
        const Part& part = after.blocks[b].parts[p];
        const Part& old = before.blocks[b].parts[p];
        EXPECT_EQ(part.tolerance, old.tolerance);
        if (part.kind == PartKind::kResistor) {
          EXPECT_TRUE(InSeries(part.value, resistors)) << part.value << " at line " << part.line;
          EXPECT_TRUE(part.value >= r_low && part.value <= r_high) << part.value;
        } else if (part.kind == PartKind::kCapacitor) {
          EXPECT_TRUE(InSeries(part.value, e12)) << part.value;
          if (kept)
            EXPECT_EQ(part.value, old.value);
          else
            EXPECT_TRUE(part.value >= c_low * (1 - 1e-9) && part.value <= c_high * (1 + 1e-9))
                << part.value;
        }
        EXPECT_EQ(part.nodes, old.nodes);
      }
    }

    // Never worse than the file's parts on the same trials, per block.
    std::vector<int> old_passed = Passed(run.out, "before"), new_passed = Passed(run.out, "after ");
    ASSERT_EQ(old_passed.size(), 2u) << run.out;
    ASSERT_EQ(new_passed.size(), 2u);
    for (std::size_t b = 0; b < 2; ++b) EXPECT_GE(new_passed[b], old_passed[b]);
    // The written file's own check (FSV1, the second block) gives the yield claimed.
    PipeRun check = Sim({dir / "out.ckt", "--trials", "2000"});
    ASSERT_EQ(check.exit_status, 0) << check.err;
    EXPECT_EQ(Passed(check.out, ""), std::vector<int>{new_passed[1]}) << check.out;
    // And FSV5's, with the check turned on it.
    std::string on_fsv5 = written;
    on_fsv5.replace(on_fsv5.find("   FSV1  ;"), 10, "   FSV5  ;");
    Write(dir / "fsv5.ckt", on_fsv5);
    PipeRun check5 = Sim({dir / "fsv5.ckt", "--trials", "2000"});
    EXPECT_EQ(Passed(check5.out, ""), std::vector<int>{new_passed[0]}) << check5.out;
    // Each stage keeps within one tolerance's worth of gain (0.42 dB at 5 %,
    // 0.086 dB at 1 %) of the exact stage over the sweep, so the blocks keep
    // within the sum of them.
    std::vector<double> deviations = NumbersAfter(check.out, "largest |gain - exact|");
    ASSERT_EQ(deviations.size(), 2u) << check.out;
    EXPECT_LE(deviations[0], c.stages * 20 * std::log10(1.05) + 1e-3);
    EXPECT_LE(deviations[1], c.stages * 20 * std::log10(1.01) + 1e-3);
  }
}

TEST(Optimize, TheTwoStageExampleGainsOnBothBlocks) {
  TemporaryDirectory dir;
  Write(dir / "g10.ckt", testing::DesignedCircuitFile({'L', 2, 10, 1000}));
  for (bool keep : {true, false}) {
    std::vector<std::string> arguments = {dir / "g10.ckt", "--optimize", dir / "out.ckt"};
    if (keep) arguments.push_back("--keep-capacitors");
    PipeRun run = Sim(arguments);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    std::vector<int> old_passed = Passed(run.out, "before"), new_passed = Passed(run.out, "after ");
    ASSERT_EQ(new_passed.size(), 2u);
    // FSV5 from about 11 % to at least the exact values' 30 %; well above it
    // with the capacitors free.
    EXPECT_LT(old_passed[0], 1300);
    EXPECT_GE(new_passed[0], keep ? 2900 : 4500);
    EXPECT_GE(new_passed[1], keep ? old_passed[1] : 9900);
  }
}

TEST(Optimize, TheChoiceIsTheSameForOneAndEightThreads) {
  TemporaryDirectory dir;
  Write(dir / "in.ckt", testing::DesignedCircuitFile({'H', 4, 10, 1000}));
  PipeRun one = Sim({dir / "in.ckt", "--optimize", dir / "one.ckt", "--threads", "1", "--json"});
  PipeRun eight =
      Sim({dir / "in.ckt", "--optimize", dir / "eight.ckt", "--threads", "8", "--json"});
  ASSERT_EQ(one.exit_status, 0) << one.err;
  ASSERT_EQ(eight.exit_status, 0) << eight.err;
  EXPECT_EQ(ReadFileBytes(dir / "one.ckt"), ReadFileBytes(dir / "eight.ckt"));
  auto without_output = [](std::string json) { return Without(json, "\"output\":\"", "\""); };
  EXPECT_EQ(without_output(one.out), without_output(eight.out));
}

TEST(Optimize, AStageWithNoChoiceInRangeIsNamedWithItsNearestMiss) {
  TemporaryDirectory dir;
  Write(dir / "in.ckt", testing::DesignedCircuitFile({'L', 2, 10, 1000}));
  PipeRun run =
      Sim({dir / "in.ckt", "--optimize", dir / "out.ckt", "--r-min", "200k", "--keep-capacitors"});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_NE(run.err.find("block FSV5, Stage 1: no choice of standard values in range"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("nearest miss R1="), std::string::npos) << run.err;
  EXPECT_FALSE(Exists(dir / "out.ckt"));
  // Equal capacitors and a high gain leave the resistors of a high-pass
  // stage too coarse for 5 %; a wider --stage-error lets them through.
  Write(dir / "hp.ckt", testing::DesignedCircuitFile({'H', 2, 10, 1000}));
  PipeRun strict = Sim({dir / "hp.ckt", "--optimize", dir / "hp-out.ckt", "--keep-capacitors"});
  EXPECT_EQ(strict.exit_status, 2);
  EXPECT_NE(strict.err.find("or allow more with --stage-error"), std::string::npos) << strict.err;
  PipeRun wider = Sim({dir / "hp.ckt", "--optimize", dir / "hp-out.ckt", "--keep-capacitors",
                       "--stage-error", "10"});
  EXPECT_EQ(wider.exit_status, 0) << wider.err;
  EXPECT_NE(wider.out.find("within 10 % of the exact block's"), std::string::npos);
}

TEST(Optimize, RefusesTheInputAsOutputAnUnwritableOutputAndAFileWithoutTags) {
  TemporaryDirectory dir;
  const std::string original = testing::DesignedCircuitFile({'L', 2, 10, 1000});
  Write(dir / "in.ckt", original);
  struct Refusal {
    std::string input, output, message;
  };
  std::string untagged = Without(Without(original, " #UD 5", "%#"), " #UD 1", "%#");
  Write(dir / "plain.ckt", untagged);
  const Refusal refusals[] = {
      {dir / "in.ckt", dir / "in.ckt", "is the circuit file being read"},
      {dir / "in.ckt", dir / "no-such-folder/out.ckt", "cannot create"},
      {dir / "plain.ckt", dir / "out.ckt", "no block with tolerance-tagged parts"},
  };
  for (const Refusal& r : refusals) {
    PipeRun run = Sim({r.input, "--optimize", r.output});
    EXPECT_EQ(run.exit_status, 2) << r.message;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
  }
  EXPECT_EQ(ReadFileBytes(dir / "in.ckt"), original);
  EXPECT_FALSE(Exists(dir / "out.ckt"));
}

TEST(Optimize, ThePartsListHasEveryPartOfEveryBlock) {
  TemporaryDirectory dir;
  Write(dir / "in.ckt", testing::DesignedCircuitFile({'L', 3, 10, 1000}));
  PipeRun run = Sim({dir / "in.ckt", "--optimize", dir / "out.ckt", "--bom", dir / "parts.csv"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::istringstream csv(ReadFileBytes(dir / "parts.csv"));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line, "block,stage,designator,value,series,tolerance");
  int rows = 0;
  while (std::getline(csv, line)) {
    ++rows;
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 5) << line;
  }
  // Three blocks of three stages: gain 10 puts R3 and R4 into every stage.
  EXPECT_EQ(rows, 3 * 3 * 6);
  EXPECT_NE(ReadFileBytes(dir / "parts.csv").find("FSV5,Stage 2,R4,"), std::string::npos);
  EXPECT_NE(ReadFileBytes(dir / "parts.csv").find(",E96,1 %"), std::string::npos);
}

// A block name as the file writes it, escape sequence and comma included,
// reaches the terminal and the parts list as the study's report shows it:
// no control byte, one CSV field.
TEST(Optimize, TheReportAndThePartsListEscapeTheFilesNames) {
  TemporaryDirectory dir;
  std::string circuit = testing::DesignedCircuitFile({'L', 2, 10, 1000});
  circuit.replace(circuit.find("FSV5 : 2POR"), 4, "F\x1b[2J,5");
  Write(dir / "in.ckt", circuit);
  PipeRun run = Sim({dir / "in.ckt", "--optimize", dir / "out.ckt", "--trials", "200", "--bom",
                     dir / "parts.csv"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  EXPECT_NE(run.out.find("F\xEF\xBF\xBD[2J,5"), std::string::npos) << run.out;
  const std::string parts = ReadFileBytes(dir / "parts.csv");
  EXPECT_EQ(parts.find('\x1b'), std::string::npos);
  EXPECT_NE(parts.find("\n\"F\xEF\xBF\xBD[2J,5\",Stage 1,R1,"), std::string::npos) << parts;
}

// The written file through --spice and ngspice: the same gains as morvane-sim.
TEST(Optimize, TheWrittenFileAgreesWithNgspice) {
  std::string ngspice = testing::FindTool("ngspice");
  if (ngspice.empty()) GTEST_SKIP() << "ngspice is not installed: comparison skipped";
  TemporaryDirectory dir;
  Write(dir / "in.ckt", testing::DesignedCircuitFile({'L', 2, 10, 1000}));
  ASSERT_EQ(Sim({dir / "in.ckt", "--optimize", dir / "out.ckt", "--trials", "100"}).exit_status, 0);
  PipeRun sim =
      Sim({dir / "out.ckt", "--trials", "0", "--spice", dir / "f.cir", "--csv", dir / "sweep.csv"});
  ASSERT_EQ(sim.exit_status, 0) << sim.err;
  PipeRun spice = RunWithInput(ngspice, "", {dir.path()}, {"-b", dir / "f.cir"});
  ASSERT_EQ(spice.exit_status, 0) << spice.err;
  // Our sweep: frequency_hz,FILT_db,FILT_deg,FSV5_db,...
  std::map<double, double> ours;
  std::istringstream csv(ReadFileBytes(dir / "sweep.csv"));
  std::string line;
  std::getline(csv, line);
  while (std::getline(csv, line)) {
    std::vector<std::string> fields;
    std::stringstream row(line);
    for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
    ours[*ParseNumber(fields[0])] = *ParseNumber(fields[3]);
  }
  std::istringstream lines(spice.out);
  bool inside = false;
  int compared = 0;
  while (std::getline(lines, line)) {
    std::vector<std::string> words = SplitWords(line);
    if (words.size() >= 3 && words[0] == "Index") {
      inside = Upper(words[2]) == "VDB(OUT_FSV5)";
      continue;
    }
    if (!inside || words.size() < 3 || !ParseNumber(words[0])) continue;
    double f = *ParseNumber(words[1]), db = *ParseNumber(words[2]);
    auto near = ours.lower_bound(f * (1 - 1e-9));
    if (near == ours.end() || std::fabs(near->first / f - 1) > 1e-6) continue;
    EXPECT_NEAR(near->second, db, 0.001) << f << " Hz";
    ++compared;
  }
  EXPECT_GE(compared, 100);
}

}  // namespace
}  // namespace morvane::sim
