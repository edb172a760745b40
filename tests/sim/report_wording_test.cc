// What the report says, read as an engineer reads it: the solving mode that
// was used, numbers without a stray sign, unstable blocks named as such in
// every section, and the JSON and netlist carrying what a script needs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/sim/design_fixture.h"
#include "tests/sim/output_checks.h"
#include "tests/sim/sim_run.h"
#include "tests/sim/tool_path.h"

namespace morvane::sim {
namespace {

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

class ReportWording : public ::testing::Test {
 protected:
  PipeRun Sim(const testing::DesignRequest& design, const Arguments& extra,
              const std::string& checked_block = "FSV1") {
    return SimText(
        Replace(testing::DesignedCircuitFile(design), "   FSV1  ;", "   " + checked_block + "  ;"),
        extra);
  }
  PipeRun SimText(const std::string& circuit, const Arguments& extra) {
    std::ofstream(path_, std::ios::binary) << circuit;
    Arguments arguments = {path_, "--trials", "50"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return RunWithInput(MORVANE_SIM_BINARY, "", {}, arguments);
  }
  TemporaryDirectory dir_;
  const std::string path_ = dir_ / "design.ckt";
};

// The one-stage high-pass of gain 900 at 1 kHz: its E24 block is unstable.
const testing::DesignRequest kUnstable = {'H', 1, 900, 1000};

// The mode used is what is reported, not whether the block could be split.
TEST_F(ReportWording, SaysHowEachBlockWasSolved) {
  struct Case {
    Arguments options;
    const char* text;
    const char* json;
  };
  for (const Case& c :
       {Case{{}, "solved stage by stage", "\"solved_stage_by_stage\":true"},
        Case{{"--solve", "stages"}, "solved stage by stage", "\"solved_stage_by_stage\":true"},
        Case{{"--solve", "whole"}, "solved as one system", "\"solved_stage_by_stage\":false"}}) {
    PipeRun text = Sim({'L', 2, 10, 1000}, c.options);
    ASSERT_EQ(text.exit_status, 0) << text.err;
    EXPECT_EQ(Count(text.out, c.text), 3u) << text.out;
    Arguments json_options = c.options;
    json_options.push_back("--json");
    PipeRun json = Sim({'L', 2, 10, 1000}, json_options);
    ASSERT_EQ(json.exit_status, 0) << json.err;
    EXPECT_EQ(Count(json.out, c.json), 3u) << json.out;
  }
}

TEST_F(ReportWording, ReadsAsPlainEnglish) {
  PipeRun run = Sim({'L', 1, 1, 1000}, {});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find("Design: low-pass, 1 stage (order 2), Fc 1000 Hz"), std::string::npos)
      << run.out;
  // The exact block's own errors are exactly zero, its pass band a hair
  // below 0 dB: neither shows a sign.
  EXPECT_NE(run.out.find("  pass-band gain          0.0000 dB\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("0.000 %    0.000 %    0.000 %"), std::string::npos) << run.out;
  for (const char* never : {"1 stages", "-0.0000", "+0.0000", "-0.000 %", "+0.000 %", "(pass band"})
    EXPECT_EQ(run.out.find(never), std::string::npos) << never << "\n" << run.out;
  EXPECT_EQ(Count(run.out, " dB below the pass band)"), 3u) << run.out;
  EXPECT_NE(Sim({'L', 2, 1, 1000}, {}).out.find("Design: low-pass, 2 stages (order 4)"),
            std::string::npos);
  PipeRun one_point = SimText(
      "BLK\n   RES in a R=1000\n   CAP a 0 C=100nF\nX : 2POR in a\nEND\n"
      "FREQ\n   1000\nEND\n",
      {});
  EXPECT_NE(one_point.out.find("Sweep: 1 point from 1000 Hz to 1000 Hz\n"), std::string::npos)
      << one_point.out;
}

// The STAT section calls an unstable block UNSTABLE, with no gain, as the
// block section does; the JSON gives no gain either.
TEST_F(ReportWording, AnUnstableBlockHasNoGainInTheCheck) {
  PipeRun checked = Sim(kUnstable, {}, "FSV5");
  ASSERT_EQ(checked.exit_status, 0) << checked.err;
  EXPECT_NE(checked.out.find("STAT check of block FSV5\n"
                             "  the block is UNSTABLE: it fails whatever its sweep shows\n"
                             "  gain at 1000 Hz: UNSTABLE, window "),
            std::string::npos)
      << checked.out;
  EXPECT_NE(checked.out.find(" dB: FAIL\n  nominal: FAIL\n"), std::string::npos);
  PipeRun json = Sim(kUnstable, {"--json"}, "FSV5");
  EXPECT_EQ(testing::JsonProblem(json.out), "");
  EXPECT_NE(json.out.find("\"gain_db\":null,\"pass\":false}"), std::string::npos) << json.out;
  // Nor a step response: the block has none to give.
  EXPECT_EQ(Count(json.out, "\"step\":null"), 1u);
  EXPECT_EQ(Count(json.out, "\"step\":{\"overshoot_percent\":"), 2u);
  EXPECT_EQ(Count(checked.out, "  step undershoot        "), 2u) << checked.out;

  PipeRun other = Sim(kUnstable, {}, "FSV1");
  EXPECT_NE(other.out.find("the same window for the other blocks: FILT PASS FSV5 UNSTABLE\n"),
            std::string::npos)
      << other.out;
}

const char* const kSmallFile =
    "* Butterworth active low-pass filter designed by MORVANE.BAS\r\n"
    "*    Stages: 1 (order = 2)\r\n*        Fc: 1000 Hz\r\n*      Gain: 1 \r\n"
    "BLK\r\n   * Stage 1 \r\n"
    "   RES 4  12 R=18034.5 #UD 5%#\r\n   RES 12  13 R=29870.1\r\n"
    "   CAP 13  0 C=4.7nF #UD 1%#\r\n   OPA 15  14  13 A=1e6 R1=0 R2=0\r\n"
    "   CAP 14  12 C=10nF\r\n   SHO 15  14 \r\nFILT : 2POR 4 14 \r\nEND\r\n"
    "FREQ\r\n   ESTP 10 25000 100\r\n   1000 \r\nEND\r\n";

TEST_F(ReportWording, JsonCarriesItsVersionsAndEveryPart) {
  PipeRun json = SimText(kSmallFile, {"--json"});
  ASSERT_EQ(json.exit_status, 0) << json.err;
  EXPECT_EQ(testing::JsonProblem(json.out), "");
  PipeRun version = RunWithInput(MORVANE_SIM_BINARY, "", {}, {"--version"});
  ASSERT_EQ(version.out.rfind("morvane-sim ", 0), 0u);
  const std::string number = version.out.substr(12, version.out.size() - 13);
  EXPECT_EQ(json.out.rfind("{\"format_version\":1,\"program\":{\"name\":\"morvane-sim\","
                           "\"version\":\"" +
                               number + "\"},\"file\":",
                           0),
            0u)
      << json.out.substr(0, 200);
  EXPECT_NE(
      json.out.find(
          "\"parts\":["
          "{\"kind\":\"RES\",\"line\":7,\"designator\":\"R1.1\",\"nodes\":[\"4\",\"12\"],"
          "\"ohms\":18034.5,\"tolerance\":0.05},"
          "{\"kind\":\"RES\",\"line\":8,\"designator\":\"R1.2\",\"nodes\":[\"12\",\"13\"],"
          "\"ohms\":29870.1,\"tolerance\":0},"
          "{\"kind\":\"CAP\",\"line\":9,\"designator\":\"C1.1\",\"nodes\":[\"13\",\"0\"],"
          "\"farads\":4.7e-09,\"tolerance\":0.01},"
          "{\"kind\":\"OPA\",\"line\":10,\"designator\":\"U1\",\"nodes\":[\"15\",\"14\",\"13\"],"
          "\"gain\":1e+06,\"input_resistance_ohms\":0,\"output_resistance_ohms\":0,"
          "\"gain_bandwidth_hz\":0,\"input_capacitance_farads\":0},"
          "{\"kind\":\"CAP\",\"line\":11,\"designator\":\"C1.2\",\"nodes\":[\"14\",\"12\"],"
          "\"farads\":1e-08,\"tolerance\":0},"
          "{\"kind\":\"SHO\",\"line\":12,\"designator\":null,\"nodes\":[\"15\",\"14\"]}]}"),
      std::string::npos)
      << json.out;
}

// Every output names a designer's part by its designator, with its line
// where the text has room: the stage and variance tables, the JSON beside
// "line", the netlist after the card; a stage with a part the designer never
// writes keeps the line-based names.
TEST_F(ReportWording, NamesPartsByTheirDesignators) {
  PipeRun text = Sim({'L', 2, 10, 1000}, {"--sensitivity"});
  ASSERT_EQ(text.exit_status, 0) << text.err;
  for (const char* named :
       {"  Stage 1   R1.1 (line ", "  Stage 2   C2.2 (line ", "    C1.1 (line ", "    R1.3 (line "})
    EXPECT_NE(text.out.find(named), std::string::npos) << named << "\n" << text.out;
  EXPECT_EQ(text.out.find(" at line "), std::string::npos) << text.out;

  PipeRun json = Sim({'L', 2, 10, 1000}, {"--sensitivity", "--json"});
  ASSERT_EQ(json.exit_status, 0) << json.err;
  EXPECT_EQ(testing::JsonProblem(json.out), "");
  // Per stage beside f0, in the STAT table beside the share.
  EXPECT_EQ(Count(json.out, "\"designator\":\"R1.1\",\"kind\":\"RES\",\"f0\""), 3u);
  EXPECT_EQ(Count(json.out, "\"designator\":\"C1.1\",\"kind\":\"CAP\",\"db_per_percent\""), 1u);

  PipeRun netlist = Sim({'L', 2, 10, 1000}, {"--spice", "-"});
  EXPECT_EQ(Count(netlist.out, " $ U2\n"), 3u) << netlist.out;

  // A load resistor written into the stage by hand: not the designer's form.
  const std::string hand =
      Replace(kSmallFile, "   SHO 15  14 \r\n", "   SHO 15  14 \r\n   RES 14  0 R=470\r\n");
  PipeRun named = SimText(hand, {});
  ASSERT_EQ(named.exit_status, 0) << named.err;
  EXPECT_NE(
      named.out.find(
          "  Stage 1: RES at line 13, 470 \xCE\xA9: below 1 k\xCE\xA9, it loads the op-amp\n"),
      std::string::npos)
      << named.out;
}

// The netlist warns of an unstable block, and its sweep is what its comment
// says: ngspice's points from the file's first to its last frequency.
TEST_F(ReportWording, NetlistSaysWhatItSweepsAndWhatIsUnstable) {
  PipeRun unstable = Sim(kUnstable, {"--spice", "-"});
  ASSERT_EQ(unstable.exit_status, 0) << unstable.err;
  EXPECT_NE(unstable.out.find("* WARNING: block FSV5 is UNSTABLE (a stage has non-positive "
                              "damping):\n* its .ac response is not what the circuit would do\n"
                              ".subckt FSV5 "),
            std::string::npos)
      << unstable.out;
  EXPECT_EQ(Count(unstable.out, "WARNING"), 1u);

  const std::string ngspice = testing::FindTool("ngspice");
  struct Case {
    const char* estp;
    const char* comment;
    std::size_t points;
    double last;
  };
  for (const Case& c :
       {Case{"ESTP 10 20000 100",
             "* sweep: 30 points per decade from 10 Hz to 20000 Hz, 100 points: the same "
             "frequencies as the file's 100\n",
             100, 20000},
        Case{"ESTP 10 25000 100",
             "* sweep: 30 points per decade from 10 Hz to 25000 Hz, 102 points where the file has "
             "100: the same first and last, denser between (ngspice takes whole points per "
             "decade)\n",
             102, 25000}}) {
    std::string circuit = Replace(kSmallFile, "ESTP 10 25000 100", c.estp);
    PipeRun run = SimText(circuit, {"--spice", dir_ / "s.cir"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string netlist = ReadFileBytes(dir_ / "s.cir");
    EXPECT_NE(netlist.find(c.comment), std::string::npos) << netlist;
    if (ngspice.empty()) continue;
    PipeRun spice = RunWithInput(ngspice, "", {}, {"-b", dir_ / "s.cir"});
    ASSERT_EQ(spice.exit_status, 0) << spice.err;
    // The first table is the sweep; its rows are "index frequency ...".
    std::istringstream lines(spice.out.substr(spice.out.find("Index")));
    std::vector<double> frequencies;
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      double index = 0, frequency = 0;
      if (line.rfind("Index", 0) == 0) break;
      if (words >> index >> frequency) frequencies.push_back(frequency);
    }
    ASSERT_EQ(frequencies.size(), c.points) << spice.out;
    EXPECT_DOUBLE_EQ(frequencies.front(), 10);
    EXPECT_NEAR(frequencies.back(), c.last, c.last * 1e-11);
  }
  if (ngspice.empty()) GTEST_SKIP() << "ngspice is not installed: the sweep was not run";
}

}  // namespace
}  // namespace morvane::sim
