// morvane-sim --optimize as a user runs it: the parts it writes, the file it
// writes them into, the yields it claims, and what it refuses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "sim/read/circuit_reader.h"
#include "sim/read/engineering_text.h"
#include "sim/read/text_util.h"
#include "tests/sim/design_fixture.h"
#include "tests/sim/optimize_check.h"
#include "tests/sim/output_checks.h"
#include "tests/sim/sim_run.h"
#include "tests/sim/tool_path.h"

namespace morvane::sim {
namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

using testing::ReportedBlock;
using testing::ReportedBlocks;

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

// The trials passed in the plain report's STAT check.
int CheckedPassed(const std::string& report) {
  const std::size_t at = report.find("  yield ");
  if (at == std::string::npos) return -1;
  const std::size_t open = report.find(" % (", at);
  return std::stoi(report.substr(open + 4));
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

// `text` with every `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A decimal number with a run of zeros or nines after its point, then more
// digits: a binary value printed past its precision ("80600.01" is not one,
// "8.199999E-02" and "910.0001" are).
bool HasFloatArtifact(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '.' || i == 0 || !std::isdigit(static_cast<unsigned char>(text[i - 1])))
      continue;
    std::size_t j = i + 1, run = 0;
    char last = 0;
    for (; j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])); ++j) {
      run = (text[j] == last && (last == '0' || last == '9')) ? run + 1 : 1;
      last = text[j];
      if (run >= 4 && j + 1 < text.size() &&
          std::isdigit(static_cast<unsigned char>(text[j + 1])) && text[j + 1] != last)
        return true;
    }
  }
  return false;
}

struct GridCase {
  char kind;
  int stages;
  double gain, fc;
  std::vector<std::string> extra;  // options
};

// Over a grid of designs: a block is re-chosen only with a gain beyond
// chance or as a repair, its parts keep the rules, its file reads back to the
// yield claimed; a kept block keeps its text byte for byte; FILT, the
// header, the sweep and the check stay as they were.
TEST(Optimize, ReChoosesOnlyWhereItGainsWithPartsWithinTheRules) {
  const GridCase cases[] = {
      {'L', 2, 10, 1000, {}},
      {'L', 1, 1, 50000, {"--keep-capacitors"}},
      {'H', 3, 100, 10, {}},
      {'L', 3, 2, 1000, {"--keep-capacitors"}},
      {'H', 2, 4, 1000, {}},
      {'L', 4, 100, 1000, {"--r-min", "2k", "--r-max", "470k", "--c-min", "1n", "--c-max", "100n"}},
      {'H', 4, 10, 100, {}},
      {'L', 4, 1, 1000, {"--bias-balance", "0"}},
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
    EXPECT_EQ(written.substr(written.find("\r\nFREQ\r\n")),
              original.substr(original.find("\r\nFREQ\r\n")));
    EXPECT_FALSE(HasFloatArtifact(run.out)) << run.out;

    testing::PartRules rules;
    if (c.extra.size() > 1 && c.extra[0] == "--r-min")
      rules.r_low = 2e3, rules.r_high = 470e3, rules.c_low = 1e-9, rules.c_high = 100e-9;
    if (c.extra.size() > 1 && c.extra[0] == "--bias-balance") rules.balance = INFINITY;
    const bool kept_capacitors = !c.extra.empty() && c.extra[0] == "--keep-capacitors";
    CircuitFile before = ReadCircuit(original, "in.ckt"), after = ReadCircuit(written, "out.ckt");
    const std::vector<ReportedBlock> reported = ReportedBlocks(run.out);
    ASSERT_EQ(reported.size(), 2u) << run.out;
    for (std::size_t b = 0; b < 2; ++b) {
      const ReportedBlock& block = reported[b];
      SCOPED_TRACE(block.name + ": " + block.outcome);
      const Block& now = after.blocks[b + 1];
      ASSERT_EQ(now.name, block.name);
      if (!block.changed()) {
        EXPECT_EQ(BlockText(written, block.name), BlockText(original, block.name));
        EXPECT_EQ(block.after, -1);
        continue;
      }
      rules.resistor_series = block.name == "FSV5" ? "E24" : "E96";
      if (kept_capacitors) rules.c_low = 1e-15, rules.c_high = 1;
      EXPECT_EQ(testing::BrokenRule(now, rules), "");
      for (std::size_t p = 0; p < now.parts.size(); ++p) {
        const Part& old = before.blocks[b + 1].parts[p];
        EXPECT_EQ(now.parts[p].tolerance, old.tolerance);
        EXPECT_EQ(now.parts[p].nodes, old.nodes);
        if (kept_capacitors && old.kind == PartKind::kCapacitor) {
          EXPECT_EQ(now.parts[p].value, old.value);
        }
      }
      // Re-chosen: more trials beyond chance; repaired: no fewer beyond it.
      if (block.outcome.rfind("re-chosen", 0) == 0) {
        EXPECT_GT(block.after, block.before);
        EXPECT_NE(block.test.find(", significant at 95 %"), std::string::npos) << block.test;
      } else {
        EXPECT_NE(block.test.find("not significant at 95 %"), std::string::npos) << block.test;
      }
    }
    // The written file's own check (FSV1, the second block) gives the yield
    // claimed, and FSV5's with the check turned on it.
    PipeRun check = Sim({dir / "out.ckt", "--trials", "2000"});
    ASSERT_EQ(check.exit_status, 0) << check.err;
    auto claimed = [](const ReportedBlock& block) {
      return block.changed() ? block.after : block.before;
    };
    EXPECT_EQ(CheckedPassed(check.out), claimed(reported[1])) << check.out;
    std::string on_fsv5 = written;
    on_fsv5.replace(on_fsv5.find("   FSV1  ;"), 10, "   FSV5  ;");
    Write(dir / "fsv5.ckt", on_fsv5);
    PipeRun check5 = Sim({dir / "fsv5.ckt", "--trials", "2000"});
    EXPECT_EQ(CheckedPassed(check5.out), claimed(reported[0])) << check5.out;
    // Each stage keeps within one tolerance's worth of gain (0.42 dB at 5 %,
    // 0.086 dB at 1 %) of the exact stage over the sweep, so a changed block
    // keeps within the sum of them.
    std::vector<double> deviations = NumbersAfter(check.out, "largest |gain - exact|");
    ASSERT_EQ(deviations.size(), 2u) << check.out;
    if (reported[0].changed()) {
      EXPECT_LE(deviations[0], c.stages * 20 * std::log10(1.05) + 1e-3);
    }
    if (reported[1].changed()) {
      EXPECT_LE(deviations[1], c.stages * 20 * std::log10(1.01) + 1e-3);
    }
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
    const std::vector<ReportedBlock> blocks = ReportedBlocks(run.out);
    ASSERT_EQ(blocks.size(), 2u);
    // FSV5 from about 11 % to at least the exact values' 30 %; well above it
    // with the capacitors free; FSV1 from 96 % to above 99 % with them free.
    EXPECT_LT(blocks[0].before, 1300);
    EXPECT_GE(blocks[0].after, keep ? 2900 : 4500) << run.out;
    if (!keep) {
      EXPECT_GE(blocks[1].after, 9900) << run.out;
    }
  }
}

// "R=22 k" and "C=22 nF" are what a user may write: the rewrite replaces the
// whole value, so the same parts written either way give the same choice,
// the same file and the same report.
TEST(Optimize, AValueWithItsSuffixAfterABlankIsReplacedWhole) {
  TemporaryDirectory dir;
  const std::string plain = testing::DesignedCircuitFile({'L', 2, 10, 1000});
  // FSV5's resistors as "20 k" and its capacitors as "22 nF".
  std::string spaced = plain;
  const std::size_t from = spaced.find("standard 5%"), to = spaced.find("FSV5 : 2POR");
  std::string block = spaced.substr(from, to - from);
  for (std::size_t at = block.find("000 #UD"); at != std::string::npos;
       at = block.find("000 #UD", at))
    block.replace(at, 4, " k ");
  for (std::size_t at = block.find("nF #UD"); at != std::string::npos;
       at = block.find("nF #UD", at + 4))
    block.replace(at, 2, " nF");
  spaced.replace(from, to - from, block);
  ASSERT_NE(spaced.find(" k #UD 5%#"), std::string::npos);
  ASSERT_NE(spaced.find(" nF #UD 5%#"), std::string::npos);
  Write(dir / "plain.ckt", plain);
  Write(dir / "spaced.ckt", spaced);
  PipeRun a = Sim({dir / "plain.ckt", "--optimize", dir / "a.ckt", "--trials", "2000"});
  PipeRun b = Sim({dir / "spaced.ckt", "--optimize", dir / "b.ckt", "--trials", "2000"});
  ASSERT_EQ(a.exit_status, 0) << a.err;
  ASSERT_EQ(b.exit_status, 0) << b.err;
  ASSERT_EQ(ReportedBlocks(b.out).at(0).outcome.rfind("re-chosen", 0), 0u) << b.out;
  EXPECT_EQ(ReadFileBytes(dir / "a.ckt"), ReadFileBytes(dir / "b.ckt"));
  EXPECT_EQ(Replaced(Replaced(a.out, dir / "plain.ckt", "IN"), dir / "a.ckt", "OUT"),
            Replaced(Replaced(b.out, dir / "spaced.ckt", "IN"), dir / "b.ckt", "OUT"));
}

// The netlist of --optimize --spice is the one the plain run writes for the
// written file, the run's op-amps, source and load included.
TEST(Optimize, ItsNetlistIsThePlainRunsOfTheWrittenFile) {
  TemporaryDirectory dir;
  Write(dir / "in.ckt", testing::DesignedCircuitFile({'L', 2, 10, 1000}));
  const std::vector<std::string> conditions = {"--source-ohms", "600",   "--load-ohms", "1000",
                                               "--cin",         "5e-12", "--gbw",       "1e6",
                                               "--trials",      "500"};
  std::vector<std::string> optimize = {dir / "in.ckt", "--optimize", dir / "out.ckt", "--spice",
                                       dir / "a.cir"};
  optimize.insert(optimize.end(), conditions.begin(), conditions.end());
  std::vector<std::string> plain = {dir / "out.ckt", "--spice", dir / "b.cir"};
  plain.insert(plain.end(), conditions.begin(), conditions.end());
  ASSERT_EQ(Sim(optimize).exit_status, 0);
  ASSERT_EQ(Sim(plain).exit_status, 0);
  const std::string netlist = ReadFileBytes(dir / "a.cir");
  EXPECT_EQ(netlist, ReadFileBytes(dir / "b.cir"));
  EXPECT_NE(netlist.find("600"), std::string::npos) << netlist;
}

// For the STAT window and for a mask with the parts as bought alike.
TEST(Optimize, TheChoiceIsTheSameForOneAndEightThreads) {
  TemporaryDirectory dir;
  Write(dir / "in.ckt", testing::DesignedCircuitFile({'H', 4, 10, 1000}));
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{},
        {"--mask", "fp=1.5k ap=1 fs=400 as=50", "--cap-tolerance", "5", "--distribution",
         "normal", "--trials", "3000"}}) {
    std::vector<std::string> one_args = {dir / "in.ckt", "--optimize", dir / "one.ckt",
                                         "--threads", "1", "--json"};
    std::vector<std::string> eight_args = {dir / "in.ckt", "--optimize", dir / "eight.ckt",
                                           "--threads", "8", "--json"};
    one_args.insert(one_args.end(), extra.begin(), extra.end());
    eight_args.insert(eight_args.end(), extra.begin(), extra.end());
    PipeRun one = Sim(one_args);
    PipeRun eight = Sim(eight_args);
    ASSERT_EQ(one.exit_status, 0) << one.err;
    ASSERT_EQ(eight.exit_status, 0) << eight.err;
    EXPECT_EQ(ReadFileBytes(dir / "one.ckt"), ReadFileBytes(dir / "eight.ckt"));
    auto without_output = [](std::string json) { return Without(json, "\"output\":\"", "\""); };
    EXPECT_EQ(without_output(one.out), without_output(eight.out));
    // One JSON value, of the version that names parts by stage and role.
    EXPECT_EQ(testing::JsonProblem(one.out), "");
    EXPECT_EQ(one.out.rfind("{\"format_version\":2,", 0), 0u);
    EXPECT_NE(one.out.find("\"designator\":\"R1.3\",\"line\":"), std::string::npos);
    EXPECT_NE(one.out.find(extra.empty() ? "\"objective\":\"stat_window\""
                                         : "\"objective\":\"mask\""),
              std::string::npos);
  }
}

// A one-stage high-pass of gain 100 leaves the 1 % block no balanced choice
// with resistors up to 100 kΩ: that block is kept and named, with what
// relaxing each rule would give, and the other block is still re-chosen.
// Relaxing the rule as suggested does give a choice.
TEST(Optimize, ABlockWithoutAFaithfulChoiceIsKeptByNameAndTheOthersAreStillChosen) {
  TemporaryDirectory dir;
  const std::string original = testing::DesignedCircuitFile({'H', 1, 100, 1000});
  Write(dir / "in.ckt", original);
  PipeRun run = Sim({dir / "in.ckt", "--optimize", dir / "out.ckt", "--trials", "2000"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::vector<ReportedBlock> blocks = ReportedBlocks(run.out);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_TRUE(blocks[0].changed()) << blocks[0].outcome;
  EXPECT_EQ(blocks[1].outcome, "kept: no faithful choice under the rules");
  const std::string written = ReadFileBytes(dir / "out.ckt");
  EXPECT_EQ(BlockText(written, "FSV1"), BlockText(original, "FSV1"));
  EXPECT_NE(BlockText(written, "FSV5"), BlockText(original, "FSV5"));
  const std::string warning =
      "morvane-sim: warning: block FSV1 kept: Stage 1 has no faithful choice under the rules; "
      "relaxing one rule gives one: --r-max ";
  ASSERT_EQ(run.err.rfind(warning, 0), 0u) << run.err;
  EXPECT_NE(run.out.find("\nKept without a choice:\n  block FSV1 kept: "),
            std::string::npos);
  const std::size_t value = warning.size();
  const std::string r_max = run.err.substr(value, run.err.find_first_of(",\n", value) - value);
  EXPECT_NE(run.out.find("  with --r-max " + r_max + " (resistors up to "), std::string::npos)
      << run.out;
  PipeRun relaxed =
      Sim({dir / "in.ckt", "--optimize", dir / "out.ckt", "--trials", "2000", "--r-max", r_max});
  ASSERT_EQ(relaxed.exit_status, 0) << relaxed.err;
  EXPECT_EQ(relaxed.err, "");
  EXPECT_NE(ReportedBlocks(relaxed.out).at(1).outcome, "kept: no faithful choice under the rules");

  // A block tagged with a tolerance no series is chosen for is kept too.
  std::string two_percent = original;
  for (std::size_t at = two_percent.find("#UD 1%#"); at != std::string::npos;
       at = two_percent.find("#UD 1%#", at))
    two_percent.replace(at, 7, "#UD 2%#");
  Write(dir / "two.ckt", two_percent);
  PipeRun two = Sim({dir / "two.ckt", "--optimize", dir / "two-out.ckt", "--trials", "2000"});
  ASSERT_EQ(two.exit_status, 0) << two.err;
  EXPECT_EQ(ReportedBlocks(two.out).at(1).outcome, "kept: its parts cannot be chosen");
  EXPECT_EQ(two.err.rfind("morvane-sim: warning: block FSV1 kept: " + dir / "two.ckt" + ":", 0), 0u)
      << two.err;
  EXPECT_NE(two.err.find(": block FSV1 is tagged 2 %: standard values are chosen for 5 % (E24) "
                         "and 1 % (E96) parts only\n"),
            std::string::npos)
      << two.err;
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

// The list to order from: per tagged block one line per distinct part with
// its quantity and designators, the exact block apart as the reference.
TEST(Optimize, ThePartsListHasQuantitiesAndDesignatorsAndTheReferenceApart) {
  TemporaryDirectory dir;
  const std::string original = testing::DesignedCircuitFile({'H', 3, 100, 10});
  Write(dir / "in.ckt", original);
  PipeRun run = Sim({dir / "in.ckt", "--optimize", dir / "out.ckt", "--bom", dir / "parts.csv",
                     "--trials", "2000"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string text = ReadFileBytes(dir / "parts.csv");
  EXPECT_FALSE(HasFloatArtifact(text)) << text;
  std::string problem;
  const std::vector<std::vector<std::string>> rows = testing::CsvRecords(text, problem);
  ASSERT_EQ(problem, "");
  ASSERT_GT(rows.size(), 1u);
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"block", "section", "kind", "value", "series", "tolerance",
                                      "dielectric", "quantity", "designators", "lines", "note"}));
  const CircuitFile written = ReadCircuit(ReadFileBytes(dir / "out.ckt"), "out.ckt");
  std::map<std::string, int> quantities;
  std::map<std::string, std::set<std::string>> designators;
  bool reference_seen = false;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    ASSERT_EQ(row.size(), 11u);
    SCOPED_TRACE(row[0] + " " + row[3]);
    const bool reference = row[1] == "reference";
    EXPECT_TRUE(reference || row[1] == "order") << row[1];
    // The reference comes last, and is the exact block alone.
    if (reference_seen) {
      EXPECT_TRUE(reference);
    }
    reference_seen = reference_seen || reference;
    EXPECT_EQ(reference, row[0] == "FILT");
    EXPECT_EQ(row[2] == "capacitor" ? "C0G/NP0 or film" : "", row[6]);
    if (!reference) {
      EXPECT_EQ(row[4], row[2] == "capacitor" ? "E12" : row[0] == "FSV5" ? "E24" : "E96");
      EXPECT_EQ(row[5], row[0] == "FSV5" ? "5 %" : "1 %");
    }
    // The value as a person reads it, and as many designators and lines as
    // the quantity: "R1.1 R2.1".
    const std::string unit = row[2] == "capacitor" ? "F" : "Ω";
    EXPECT_EQ(row[3].substr(row[3].size() - unit.size()), unit);
    const int quantity = std::stoi(row[7]);
    std::vector<std::string> names = SplitWords(row[8]), lines = SplitWords(row[9]);
    EXPECT_EQ(names.size(), static_cast<std::size_t>(quantity));
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(quantity));
    for (const std::string& name : names) {
      EXPECT_EQ(name.size(), 4u) << name;
      EXPECT_EQ(name[0], row[2] == "capacitor" ? 'C' : 'R');
      EXPECT_TRUE(designators[row[0]].insert(name).second) << name << " twice";
    }
    // Each line named holds that value in the written file.
    const Block& block = *written.find(row[0]);
    for (const std::string& line : lines) {
      auto part = std::find_if(block.parts.begin(), block.parts.end(),
                               [&](const Part& p) { return p.line == std::stoi(line); });
      ASSERT_NE(part, block.parts.end()) << line;
      EXPECT_EQ(EngineeringText(part->value, unit), row[3]);
    }
    quantities[row[0]] += quantity;
    if (row[2] == "capacitor" && row[5] == "1 %" && row[3].find(" nF") != std::string::npos &&
        std::stod(row[3]) > 100) {
      EXPECT_EQ(row[10], "1 % capacitors above 100 nF are not commonly made");
    }
  }
  // Every resistor and capacitor of each block, once.
  for (const Block& block : written.blocks) {
    const auto parts = std::count_if(block.parts.begin(), block.parts.end(), [](const Part& p) {
      return p.kind == PartKind::kResistor || p.kind == PartKind::kCapacitor;
    });
    EXPECT_EQ(quantities[block.name], parts) << block.name;
  }
  EXPECT_TRUE(reference_seen);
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
  EXPECT_NE(parts.find("\n\"F\xEF\xBF\xBD[2J,5\",order,resistor,"), std::string::npos) << parts;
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
