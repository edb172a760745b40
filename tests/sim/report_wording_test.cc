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

// Goes on one character after each match, so overlapping matches would count separately: "aa" is
// found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// Sim designs a circuit, points its STAT check at the block asked for and hands the text to
// SimText, which writes the file and runs the program on it. Tests with a circuit of their own
// call SimText directly.
class ReportWording : public ::testing::Test {
 protected:
  // With the default block the replacement puts back the same text, but it still proves that the
  // designed file names its checked block in the expected form.
  PipeRun Sim(const testing::DesignRequest& design, const Arguments& extra,
              const std::string& checked_block = "FSV1") {
    return SimText(
        Replace(testing::DesignedCircuitFile(design), "   FSV1  ;", "   " + checked_block + "  ;"),
        extra);
  }
  // Each call overwrites the same file, so a test can run several circuits in turn but can't go
  // back to an earlier one. The 50 trials keep a run short, and the extra options follow them on
  // the command line.
  PipeRun SimText(const std::string& circuit, const Arguments& extra) {
    std::ofstream(path_, std::ios::binary) << circuit;
    Arguments arguments = {path_, "--trials", "50"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return RunWithInput(MORVANE_SIM_BINARY, "", {}, arguments);
  }
  TemporaryDirectory dir_;
  // Built from dir_, which must stay declared above it: members are initialised in the order of
  // their declaration.
  const std::string path_ = dir_ / "design.ckt";
};

// Each yield says what it assumed of the parts; 1 % capacitors, precision
// parts, get the yield with 5 % ones beside theirs and a note, once.
TEST_F(ReportWording, EveryYieldSaysWhatItAssumedOfTheParts) {
  struct Case {
    std::string block;
    Arguments options;
    std::string assumed;
    bool five_percent_beside;
  };
  for (const Case& c : {
           Case{"FSV1", {}, "resistors 1 % and capacitors 1 % (as tagged), uniform", true},
           Case{"FSV5", {}, "resistors 5 % and capacitors 5 % (as tagged), uniform", false},
           Case{"FSV1",
                {"--cap-tolerance", "10", "--distribution", "normal"},
                "resistors 1 % (as tagged) and capacitors 10 % (--cap-tolerance), normal (sigma "
                "a third of the tolerance, cut at it)",
                false},
           Case{"FSV1",
                {"--res-tolerance", "0.1"},
                "resistors 0.1 % (--res-tolerance) and capacitors 1 % (as tagged), uniform",
                true},
           Case{"FSV5",
                {"--res-tolerance", "1", "--cap-tolerance", "2"},
                "resistors 1 % and capacitors 2 % (--res-tolerance, --cap-tolerance), uniform",
                false},
           Case{"FSV1",
                {"--vary", "resistors"},
                "resistors 1 % (as tagged), capacitors held at their values (--vary resistors), "
                "uniform",
                false},
           Case{"FILT", {}, "no part drawn (no tolerance tags): every trial is the nominal circuit",
                false},
       }) {
    const PipeRun run = Sim({'L', 2, 10, 1000}, c.options, c.block);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    SCOPED_TRACE(run.out);
    EXPECT_NE(run.out.find("  Monte Carlo: 50 trials, " + c.assumed + ", seed 20240601\n"),
              std::string::npos)
        << c.assumed;
    EXPECT_EQ(Count(run.out, "  with 5 % capacitors, the same trials: yield "),
              c.five_percent_beside ? 1u : 0u);
    EXPECT_EQ(Count(run.out, "are tagged 1 %, which makes them precision parts (C0G/NP0"),
              c.five_percent_beside ? 1u : 0u);
  }
}

// The two-stage G = 10 low-pass at 1 kHz against fp=500 ap=1 fs=4000 as=30:
// where each band was judged, each block's verdict and margins, a mask
// yield for each tagged block, the 5 % capacitors beside the 1 % block's,
// the note once; the JSON carries the same.
TEST_F(ReportWording, AMaskGivesMarginsPerBlockAndAYieldPerTaggedBlock) {
  const Arguments mask = {"--mask", "fp=500 ap=1 fs=4000 as=30"};
  const PipeRun run = Sim({'L', 2, 10, 1000}, mask);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  SCOPED_TRACE(run.out);
  for (const char* line : {
           "\nMask fp=500 Hz ap=1 dB fs=4 kHz as=30 dB (low-pass), gain 19.9999 dB (FILT's pass "
           "band)\n",
           "  pass band: 18.9999 to 20.9999 dB, judged at 85 points from 10 Hz to 500 Hz\n",
           "  stop band: at most -10.0001 dB, judged at 42 points from 4 kHz to 40 kHz (past the "
           "sweep's end, 20 kHz)\n",
           "  block     mask      pass-band margin          stop-band margin\n",
           "  FSV5      FAIL      -0.3952 dB at 500 Hz      +17.4857 dB at 4 kHz\n",
           "  Monte Carlo against the whole mask (a trial passes at every judged point): 50 trials, "
           "seed 20240601\n",
           "  FSV5: resistors 5 % and capacitors 5 % (as tagged), uniform\n",
           "  FSV1: resistors 1 % and capacitors 1 % (as tagged), uniform\n",
       })
    EXPECT_NE(run.out.find(line), std::string::npos) << line;
  EXPECT_EQ(Count(run.out, "    mask yield "), 2u);
  EXPECT_EQ(Count(run.out, "    with 5 % capacitors, the same trials: mask yield "), 1u);
  EXPECT_EQ(Count(run.out, "  with 5 % capacitors, the same trials: yield "), 1u);
  EXPECT_EQ(Count(run.out, "which makes them precision parts"), 1u);
  EXPECT_EQ(Count(run.out, "      PASS      +"), 2u) << "FILT and FSV1 meet the mask";

  const PipeRun json = Sim({'L', 2, 10, 1000}, {"--mask", "fp=500 ap=1 fs=4000 as=30", "--json"});
  ASSERT_EQ(testing::JsonProblem(json.out), "");
  for (const char* key :
       {"\"mask\":{\"kind\":\"low-pass\",\"fp_hz\":500,\"ap_db\":1,\"fs_hz\":4000,\"as_db\":30,",
        "\"gain_given\":false,\"pass_band\":{\"low_hz\":10,\"high_hz\":500,\"past_sweep\":false,"
        "\"frequencies_hz\":[10,",
        "\"stop_band\":{\"low_hz\":4000,\"high_hz\":40000,\"past_sweep\":true,",
        "\"mask\":{\"pass\":false,\"pass_band_margin_db\":-0.395", "\"pass_band_worst_hz\":500,",
        "\"stop_band_worst_hz\":4000,\"monte_carlo\":{\"trials\":50,", "\"failed_both\":",
        "\"with_5_percent_capacitors\":{\"trials\":50,"})
    EXPECT_NE(json.out.find(key), std::string::npos) << key;
}

// A mask the command line cannot mean, or of the other kind than the
// file's design, ends the run with its reason and status 2.
TEST_F(ReportWording, AMaskThatCannotBeMeantIsRefused) {
  struct Case {
    std::string words, refusal;
  };
  for (const Case& c : {
           Case{"fp=500 ap=1 fs=4k as=30 at=3", "unknown word 'at' (the words are fp, ap, fs, as "
                                                "and gain)"},
           Case{"fp=500 ap=1 fs=500 as=30", "fp and fs are both 500 Hz: the pass band must end "
                                            "below the stop band (low-pass) or above it "
                                            "(high-pass)"},
           Case{"fp=500 ap=0 fs=4k as=30", "ap=0: the deviation in dB the pass band may have must "
                                           "be above 0 dB"},
           Case{"fp=4k ap=1 fs=500 as=30", "fp=4000 Hz above fs=500 Hz is a high-pass mask, and "
                                           "the design is a low-pass"},
       }) {
    const PipeRun run = Sim({'L', 2, 10, 1000}, {"--mask", c.words});
    EXPECT_EQ(run.exit_status, 2) << c.words;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "morvane-sim: --mask: " + c.refusal + " (see morvane-sim --help)\n");
  }
}

// The one-stage high-pass of gain 900 at 1 kHz: its E24 block is unstable.
const testing::DesignRequest kUnstable = {'H', 1, 900, 1000};

// The mode used is what is reported, not whether the block could be split.
TEST_F(ReportWording, SaysHowEachBlockWasSolved) {
  // The options of a run with the phrase the text report must use and the field the JSON must
  // carry. The first case, without options, expects the same as "--solve stages", which fixes the
  // default.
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
    // The designed file has three blocks, FILT, FSV5 and FSV1, and each must state its mode once.
    // A count, unlike a search, also notices a block that says something else.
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
  // One such line for each of the three blocks.
  EXPECT_EQ(Count(run.out, " dB below the pass band)"), 3u) << run.out;
  EXPECT_NE(Sim({'L', 2, 1, 1000}, {}).out.find("Design: low-pass, 2 stages (order 4)"),
            std::string::npos);
  // A file without an ESTP range: its single frequency is the whole sweep, so start and stop are
  // equal and the word must be "point", not "points".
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
  // One warning in the whole output means that the other blocks got none.
  EXPECT_EQ(Count(unstable.out, "WARNING"), 1u);

  const std::string ngspice = testing::FindTool("ngspice");
  // The range put into the file, the sweep comment expected in the netlist, and the number of
  // points and last frequency that ngspice itself must then produce.
  struct Case {
    const char* estp;
    const char* comment;
    std::size_t points;
    double last;
  };
  // From 10 to 20000 Hz is about 3.301 decades, which at 30 points each makes 99.03 steps, so 99
  // whole ones and 100 points, as in the file. Up to 25000 Hz it is about 3.398 decades and 101.9
  // steps, so 101 whole ones and 102 points, and the comment must own up to the difference.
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
    // The netlist's text has been checked by now; without ngspice the loop still goes through the
    // other case, and the skip is reported after it.
    if (ngspice.empty()) continue;
    PipeRun spice = RunWithInput(ngspice, "", {}, {"-b", dir_ / "s.cir"});
    ASSERT_EQ(spice.exit_status, 0) << spice.err;
    // The first table is the sweep; its rows are "index frequency ...".
    std::istringstream lines(spice.out.substr(spice.out.find("Index")));
    std::vector<double> frequencies;
    std::string line;
    // The text starts at the table's heading, which is read away here so that the loop doesn't
    // take it for the start of the next table.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      double index = 0, frequency = 0;
      // A second heading ends the sweep's table; rows after it would be counted as further
      // frequencies.
      if (line.rfind("Index", 0) == 0) break;
      // Rules and blank lines don't read as two numbers and so drop out without a test of their
      // own.
      if (words >> index >> frequency) frequencies.push_back(frequency);
    }
    ASSERT_EQ(frequencies.size(), c.points) << spice.out;
    EXPECT_DOUBLE_EQ(frequencies.front(), 10);
    // The last frequency may be off by rounding in ngspice's stepping: the allowance is 2e-7 Hz at
    // 20000 Hz.
    EXPECT_NEAR(frequencies.back(), c.last, c.last * 1e-11);
  }
  if (ngspice.empty()) GTEST_SKIP() << "ngspice is not installed: the sweep was not run";
}

}  // namespace
}  // namespace morvane::sim
