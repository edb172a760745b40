// Text from the circuit file, whatever its bytes, leaves every output valid:
// JSON that parses, XML that is well-formed, CSV whose columns hold, a report
// that sends nothing to the terminal but printable text, and a netlist whose
// names ngspice keeps apart.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "sim/read/text_util.h"
#include "sim/report/safe_text.h"
#include "tests/sim/output_checks.h"
#include "tests/sim/sim_run.h"
#include "tests/sim/tool_path.h"

namespace morvane::sim {
namespace {

// U+FFFD, as a literal so that expected texts are literals too.
#define BAD "\xEF\xBF\xBD"

TEST(SafeText, EachOutputGetsItsOwnEscapes) {
  struct Case {
    std::string raw, json, xml, printable;
  };
  for (const Case& c : {
           Case{"FILT", "FILT", "FILT", "FILT"},
           Case{"\x1b[31mred", "\\u001b[31mred", BAD "[31mred", BAD "[31mred"},
           Case{"a\tb\r\n", "a\\u0009b\\u000d\\u000a", "a" BAD "b" BAD BAD, "a" BAD "b" BAD "\n"},
           Case{"q\"\\'", "q\\\"\\\\'", "q&quot;\\&apos;", "q\"\\'"},
           Case{"<&>", "<&>", "&lt;&amp;&gt;", "<&>"},
           // Well-formed UTF-8 is kept; a C1 control (here CSI) and DEL are not printable.
           Case{"\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC",
                "\xC3\xA9\xE2\x82\xAC"},
           Case{"\xC2\x9B"
                "2J\x7F",
                "\xC2\x9B"
                "2J\x7F",
                BAD "2J" BAD, BAD "2J" BAD},
           // A lone byte, a cut sequence, an overlong form, a surrogate, past U+10FFFF.
           Case{"\xFF", BAD, BAD, BAD},
           Case{"A\xC3", "A" BAD, "A" BAD, "A" BAD},
           Case{"\xC0\xAF", BAD BAD, BAD BAD, BAD BAD},
           Case{"\xED\xA0\x80", BAD BAD BAD, BAD BAD BAD, BAD BAD BAD},
           Case{"\xF4\x90\x80\x80", BAD BAD BAD BAD, BAD BAD BAD BAD, BAD BAD BAD BAD},
       }) {
    EXPECT_EQ(JsonStringBody(c.raw), c.json) << c.raw;
    EXPECT_EQ(XmlText(c.raw), c.xml) << c.raw;
    EXPECT_EQ(PrintableText(c.raw), c.printable) << c.raw;
    std::string json = "\"";
    json.append(JsonStringBody(c.raw)).append("\"");
    EXPECT_EQ(testing::JsonProblem(json), "") << c.raw;
  }
}

TEST(SafeText, CsvFieldsAreQuotedWhenTheyMustBe) {
  for (const auto& [raw, field] :
       std::vector<std::pair<std::string, std::string>>{{"FILT_db", "FILT_db"},
                                                        {"A,B_db", "\"A,B_db\""},
                                                        {"say \"hi\"", "\"say \"\"hi\"\"\""},
                                                        {"two\nlines", "\"two\nlines\""},
                                                        {"esc\x1b", "esc" BAD}}) {
    EXPECT_EQ(CsvField(raw), field);
    std::string problem;
    auto records = testing::CsvRecords(CsvField(raw) + "," + CsvField(raw) + "\n", problem);
    EXPECT_EQ(problem, "") << raw;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (std::vector<std::string>{PrintableText(raw), PrintableText(raw)}));
  }
}

// A file whose name, stage title and block name hold an escape sequence, a
// bell, a comma and bytes that are not UTF-8.
const char* const kHostileFile =
    "* Butterworth active low-pass filter designed by MORVANE.BAS\n"
    "*    Stages: 1 (order = 2)\n*        Fc: 1000 Hz\n*      Gain: 1 \n"
    "BLK\n   * Stage 1 \x1b[2J\x1b]0;title\x07 \xFF\xFE \"q\" <&>\n"
    "   RES 4  12 R=18034.5 #UD 5%#\n   RES 12  13 R=29870.1\n   CAP 13  0 C=4.7nF #UD 1%#\n"
    "   OPA 15  14  13 A=1e6 R1=0 R2=0\n   CAP 14  12 C=10nF\n   SHO 15  14 \n"
    "A,B\x1b\xC3 : 2POR 4 14 \nEND\n"
    "FREQ\n   ESTP 10 20000 50\n   1000 \nEND\n"
    "STAT\n   A,B\x1b\xC3  ; a remark\n   F = 1000 MVG3=-4dB,-2dB\nEND\n";

TEST(OutputText, AHostileFileLeavesEveryOutputValid) {
  TemporaryDirectory dir;
  const std::string circuit = dir / "odd\x1b[1m\x9b name.ckt";
  std::ofstream(circuit, std::ios::binary) << kHostileFile;
  PipeRun text = RunWithInput(MORVANE_SIM_BINARY, "", {},
                              {circuit, "--trials", "20", "--spread-trials", "5", "--csv",
                               dir / "s.csv", "--svg", dir / "s.svg"});
  ASSERT_EQ(text.exit_status, 0) << text.err;
  EXPECT_EQ(PrintableText(text.out), text.out) << "the report is printable text";
  EXPECT_NE(text.out.find("Block A,B" BAD BAD), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Stage 1 " BAD "[2J"), std::string::npos) << text.out;

  PipeRun json = RunWithInput(MORVANE_SIM_BINARY, "", {}, {circuit, "--trials", "20", "--json"});
  ASSERT_EQ(json.exit_status, 0) << json.err;
  EXPECT_EQ(testing::JsonProblem(json.out), "");
  EXPECT_NE(json.out.find("\"name\":\"A,B\\u001b" BAD "\""), std::string::npos);

  std::vector<testing::XmlElement> elements;
  EXPECT_EQ(testing::XmlProblem(ReadFileBytes(dir / "s.svg"), &elements), "");
  bool titled = false;
  for (const testing::XmlElement& element : elements)
    titled = titled || element.text.find("odd" BAD "[1m" BAD " name.ckt") != std::string::npos;
  EXPECT_TRUE(titled) << "the plot is titled with the file's name";

  std::string problem;
  auto records = testing::CsvRecords(ReadFileBytes(dir / "s.csv"), problem);
  EXPECT_EQ(problem, "");
  ASSERT_EQ(records.size(), 1u + 51u);  // header, 50 sweep points and 1000 Hz
  EXPECT_EQ(records[0][1], "A,B" BAD BAD "_db");
  for (const auto& record : records) EXPECT_EQ(record.size(), records[0].size());
}

// Rows "index frequency vdb ..." of the ngspice table that prints `column`.
std::vector<std::pair<double, double>> NgspiceColumn(const std::string& output,
                                                     const std::string& column) {
  std::vector<std::pair<double, double>> rows;
  std::istringstream lines(output);
  std::string line;
  bool inside = false;
  while (std::getline(lines, line)) {
    std::vector<std::string> words = SplitWords(line);
    if (words.size() >= 3 && words[0] == "Index") {
      inside = Upper(words[2]) == Upper(column);
      continue;
    }
    if (!inside || words.size() < 3 || !ParseNumber(words[0])) continue;
    auto f = ParseNumber(words[1]), db = ParseNumber(words[2]);
    if (f && db) rows.emplace_back(*f, *db);
  }
  return rows;
}

// Two blocks whose names differ only in what SPICE cannot spell, each a
// two-pole RC whose nodes differ only in case.
const char* const kLookAlikeNames =
    "BLK\n   RES in a R=1000\n   CAP a 0 C=100nF\n   RES a A R=10000\n   CAP A 0 C=10nF\n"
    "X-1 : 2POR in A\nEND\n"
    "BLK\n   RES in a R=2000\n   CAP a 0 C=100nF\n   RES a A R=10000\n   CAP A 0 C=10nF\n"
    "X+1 : 2POR in A\nEND\n"
    "FREQ\n   ESTP 100 100000 31\nEND\n";

TEST(OutputText, NgspiceKeepsLookAlikeNamesApart) {
  TemporaryDirectory dir;
  std::ofstream(dir / "rc.ckt", std::ios::binary) << kLookAlikeNames;
  PipeRun run = RunWithInput(MORVANE_SIM_BINARY, "", {},
                             {dir / "rc.ckt", "--spice", dir / "rc.cir", "--csv", dir / "rc.csv"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::string problem;
  auto csv = testing::CsvRecords(ReadFileBytes(dir / "rc.csv"), problem);
  ASSERT_EQ(problem, "");
  ASSERT_EQ(csv[0][1], "X-1_db");
  ASSERT_EQ(csv[0][3], "X+1_db");
  const std::string ngspice = testing::FindTool("ngspice");
  if (ngspice.empty()) GTEST_SKIP() << "ngspice is not installed";
  PipeRun spice = RunWithInput(ngspice, "", {}, {"-b", dir / "rc.cir"});
  ASSERT_EQ(spice.exit_status, 0) << spice.out << spice.err;
  // Their responses differ by several dB, so a merged name cannot pass.
  std::ifstream circuit_file(dir / "rc.ckt");
  for (int column : {1, 3}) {
    const std::string block = column == 1 ? "X-1" : "X+1";
    std::string netlist = ReadFileBytes(dir / "rc.cir");
    const std::string node = column == 1 ? "out_X_1" : "out_X_1_2";
    ASSERT_NE(netlist.find(node), std::string::npos) << netlist;
    auto rows = NgspiceColumn(spice.out, "vdb(" + node + ")");
    ASSERT_EQ(rows.size(), csv.size() - 1) << block << "\n" << spice.out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const double frequency = *ParseNumber(csv[i + 1][0]), db = *ParseNumber(csv[i + 1][column]);
      EXPECT_NEAR(rows[i].first, frequency, frequency * 1e-9);
      EXPECT_NEAR(rows[i].second, db, 1e-6) << block << " at " << frequency << " Hz";
    }
  }
}

}  // namespace
}  // namespace morvane::sim
