// The morvane-sim program as a user runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "sim/read/text_util.h"
#include "tests/sim/design_fixture.h"
#include "tests/sim/output_checks.h"
#include "tests/sim/sim_run.h"
#include "tests/sim/tool_path.h"

namespace morvane::sim {
namespace {

// GoogleTest builds a new fixture object for each test, so each one starts with its own circuit_
// and a newly written lp.ckt, whatever an earlier test wrote.
class Program : public ::testing::Test {
 protected:
  Program() {
    // A two-stage low-pass of gain 10 with Fc 1000 Hz. Expected texts below depend on these
    // figures and on the sweep the design brings with it, 10 to 20000 Hz.
    circuit_ = testing::DesignedCircuitFile({'L', 2, 10, 1000});
    Write(dir_ / "lp.ckt", circuit_);
  }
  TemporaryDirectory dir_;
  std::string circuit_;
};

// --help fits a terminal window of 40 lines of 80 columns; the circuit
// model and each option's detail are in the manual page it points to.
TEST_F(Program, HelpAndVersion) {
  PipeRun help = Sim({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(Sim({"-h"}).out, help.out);
  EXPECT_LE(std::count(help.out.begin(), help.out.end(), '\n'), 40);
  for (std::size_t at = 0, end; (end = help.out.find('\n', at)) != std::string::npos; at = end + 1)
    EXPECT_LE(end - at, 80u) << help.out.substr(at, end - at);
  EXPECT_NE(help.out.find("man morvane-sim"), std::string::npos);
  const std::string page = ReadFileBytes(MORVANE_SOURCE_DIR "/man/morvane-sim.1");
  for (const char* moved : {".SS Circuit model", "long-double", ".SS Stage figures"})
    EXPECT_NE(page.find(moved), std::string::npos) << moved;
  PipeRun version = Sim({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out.rfind("morvane-sim ", 0), 0u);
}

// --plan needs no circuit file and takes --json alone: a file or an option
// that studies one would be taken and ignored.
TEST_F(Program, PlanRunsWithoutAFileAndTakesOnlyJson) {
  const std::string words = "fp=800 ap=0.5 fs=5000 as=40 gain=20";
  const PipeRun text = Sim({"--plan", words});
  EXPECT_EQ(text.exit_status, 0) << text.err;
  EXPECT_EQ(text.out.rfind("morvane-sim --plan: fp=800 Hz ap=0.5 dB fs=5000 Hz as=40 dB", 0), 0u)
      << text.out;
  EXPECT_EQ(text.err, "");
  const PipeRun json = Sim({"--json", "--plan=" + words});
  EXPECT_EQ(json.exit_status, 0);
  EXPECT_EQ(testing::JsonProblem(json.out), "");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  for (const Case& c : {
           Case{{"--plan", words, dir_ / "lp.ckt"},
                "--plan needs no circuit file: it plans the design morvane is to write (not " +
                    dir_ / "lp.ckt" + ")"},
           Case{{"--plan", words, "--trials", "5"}, "--plan goes with --json only, not --trials"},
           Case{{"--plan", "fp=800 ap=0.5 fs=800 as=40"},
                "--plan: fp and fs are both 800 Hz: the pass band must end below the stop band "
                "(low-pass) or above it (high-pass)"},
           Case{{"--plan", "fp=800 ap=0.5 fs=5k as=40 gain=0.5x"},
                "--plan: gain=-6.0206 dB is 0.5 V/V, below 1 V/V, the least gain morvane designs"},
       }) {
    const PipeRun run = Sim(c.arguments);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "morvane-sim: " + c.message + " (see morvane-sim --help)\n");
  }
}

// The file's STAT check names FSV1, which must pass, while FSV5 is held to the same window and
// must be listed as failing it. The test therefore sees both verdicts in one report.
TEST_F(Program, ReportsBlocksStagesAndTheCheck) {
  PipeRun run = Sim({dir_ / "lp.ckt", "--trials", "500"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  for (const char* expected :
       {"Block FILT (exact values)", "Block FSV5", "Block FSV1", "-3 dB frequency", "Stage 2",
        "GBW rule of thumb", "STAT check of block FSV1", "nominal: PASS", "FSV5 FAIL", "yield"})
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
  // The same run again is the same report, to the last digit.
  EXPECT_EQ(Sim({dir_ / "lp.ckt", "--trials", "500"}).out, run.out);
}

TEST_F(Program, StandardInputAndLineEndings) {
  // The designed circuit has CR LF line ends; dropping each CR gives the same circuit as a Unix
  // editor would save it.
  std::string lf;
  for (char c : circuit_)
    if (c != '\r') lf += c;
  // Both runs read standard input under the same name, so no difference in file name can hide or
  // cause a difference in the reports. The exit status is asserted for the first run only, and the
  // equal reports then speak for the second.
  PipeRun crlf = Sim({"-", "--trials", "100"}, circuit_);
  PipeRun plain = Sim({"-", "--trials", "100"}, lf);
  ASSERT_EQ(crlf.exit_status, 0) << crlf.err;
  EXPECT_EQ(crlf.out, plain.out);
}

TEST_F(Program, CheckSetsTheExitStatus) {
  EXPECT_EQ(Sim({dir_ / "lp.ckt", "--trials", "10", "--check"}).exit_status, 0);
  // The spaces and the semicolon belong to the pattern: they pick out the place that names the
  // block to be checked, not the other mentions of FSV1. The check then falls on FSV5, whose gain
  // at this design lies outside the window.
  Write(dir_ / "fsv5.ckt", Replace(circuit_, "   FSV1  ;", "   FSV5  ;"));
  PipeRun failing = Sim({dir_ / "fsv5.ckt", "--trials", "10", "--check"});
  // Status 1 means the circuit was read and judged but failed its check; input or options that
  // can't be used give 2, so a script can tell the two apart.
  EXPECT_EQ(failing.exit_status, 1);
  EXPECT_NE(failing.out.find("nominal: FAIL"), std::string::npos);
  // Without --check a failed check is a finding, not an error.
  EXPECT_EQ(Sim({dir_ / "fsv5.ckt", "--trials", "10"}).exit_status, 0);
}

TEST_F(Program, BadInputGetsALocatedMessageAndStatusTwo) {
  struct Case {
    std::vector<std::string> arguments;
    std::string input, message;
  };
  Write(dir_ / "bad.ckt", Replace(circuit_, "RES 12  13", "RES 12  99"));
  Write(dir_ / "far.ckt", Replace(circuit_, "F = 1000 ", "F = 1e14 "));
  for (const Case& c :
       {Case{{dir_ / "bad.ckt"}, "", "bad.ckt:12: block FILT: node 99 connects to nothing"},
        Case{{"-"}, "BLK\nRES 1 2 R=x\n", "<stdin>:2: unreadable resistance 'x'"},
        Case{{dir_ / "missing.ckt"}, "", "missing.ckt: cannot open"},
        Case{{dir_ / "far.ckt"},
             "",
             "check frequency 1e+14 Hz lies more than six decades from the circuit's own "
             "frequency, 1000 Hz: its yield cannot be judged there"},
        Case{{"-"}, "", "morvane-sim: <stdin>: the file is empty"},
        Case{{"-"},
             "BLK\nRES 4a 12 R=1k\nRES 12 0 R=1k\nX : 2POR 4 12\nEND\n",
             "morvane-sim: <stdin>:2: bad node '4a'"},
        Case{{dir_.path()}, "", "cannot read"},
        Case{{dir_ / "lp.ckt", "--trials", "-1"}, "", "--trials needs a whole number"},
        Case{{dir_ / "lp.ckt", "--bogus"}, "", "unknown option --bogus"},
        Case{{dir_ / "lp.ckt", "--threads", "0"}, "", "--threads needs a whole number from 1"},
        Case{{dir_ / "lp.ckt", "--gbw", "0"}, "", "--gbw needs a value above 0, such as 10MEG"},
        Case{{dir_ / "lp.ckt", "--cin", "-1e-12"}, "", "--cin needs a value above 0, such as 5p"},
        Case{{dir_ / "lp.ckt", "--source-ohms", "x"}, "", "--source-ohms needs a value above 0"},
        Case{{dir_ / "lp.ckt", "--load-ohms"}, "", "--load-ohms needs a value"},
        Case{
            {"-"}, "BLK\nOPA 1 2 3 A=1e6 GBW=-1\n", "<stdin>:2: op-amp gain-bandwidth GBW must be"},
        Case{{}, "", "no circuit file named"}, Case{{"-"}, std::string("BLK\0\n", 5), "NUL"},
        Case{{dir_ / "lp.ckt", "--csv", dir_ / "no/such/dir.csv"}, "", "cannot create"}}) {
    PipeRun run = Sim(c.arguments, c.input);
    EXPECT_EQ(run.exit_status, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // One line, naming the program first.
    EXPECT_EQ(run.err.rfind("morvane-sim: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(run.timed_out);
  }
}

// What a message quotes of the file or the command line reaches the
// terminal as the report shows it: a control byte, an escape sequence or a
// carriage return as U+FFFD, the message on its one line.
TEST_F(Program, MessagesDoNotPassTheFilesControlBytesToTheTerminal) {
  const std::string kReplacement = "\xEF\xBF\xBD";
  const struct {
    std::vector<std::string> arguments;
    std::string input, shown;
  } cases[] = {
      {{"-"}, "\x1b[2J\n", "<stdin>:1: unknown line '" + kReplacement + "[2J'"},
      {{"-"}, "BLK\nRES 1 2 R=1\x07k\x1b]0x\n",
       "unreadable resistance '1" + kReplacement + "k" + kReplacement + "]0x'"},
      {{"-"}, Replace(circuit_, "F = 1000 ", "F = 1\r "),
       "unreadable check frequency '1" + kReplacement + "'"},
      {{"-", "--vary", "\x1b[31m"}, "", "--vary takes all or resistors, not '" + kReplacement + "[31m'"},
      {{dir_ / "a\x1b[2Jb.ckt"}, "", "a" + kReplacement + "[2Jb.ckt: cannot open"},
      {{"-", "--trials", "10"}, Replace(circuit_, "C=10nF", "C=10\x1b[2J"),
       "unreadable capacitance '10" + kReplacement + "[2J'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    PipeRun run = Sim(c.arguments, c.input);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
    EXPECT_EQ(std::count_if(run.err.begin(), run.err.end(),
                            [](char b) { return (b >= 0 && b < 0x20) || b == 0x7f; }),
              1)
        << run.err;
    EXPECT_EQ(run.err.back(), '\n');
  }
  // A warning names the file as the command line gave it.
  Write(dir_ / "w\x1b[2J.ckt", Replace(circuit_, "C=10nF", "C=10"));
  PipeRun warned = Sim({dir_ / "w\x1b[2J.ckt", "--trials", "10"});
  EXPECT_EQ(warned.exit_status, 0) << warned.err;
  EXPECT_NE(warned.err.find("w" + kReplacement + "[2J.ckt:"), std::string::npos) << warned.err;
  EXPECT_EQ(warned.err.find('\x1b'), std::string::npos) << warned.err;
}

// An input without end is refused at a stated size instead of growing until
// memory runs out: a device, and an endless pipe on standard input.
TEST_F(Program, AnEndlessInputIsRefusedAtItsSizeLimit) {
  PipeRunOptions options;
  // A program that kept on reading would otherwise hang the test; the time limit turns that into a
  // failure, and timed_out is checked apart from the exit status.
  options.timeout_seconds = 20;
  // The device never reaches an end of file and has no length to ask for beforehand, so the limit
  // has to act on the bytes as they are read.
  const PipeRun device = RunWithInput(MORVANE_SIM_BINARY, "", options, {"/dev/zero"});
  EXPECT_FALSE(device.timed_out);
  EXPECT_EQ(device.exit_status, 2);
  EXPECT_EQ(
      device.err,
      "morvane-sim: /dev/zero: larger than 64 MB, more than any circuit file holds: not read\n");
  // The first argument after the script becomes $0, so the program's path reaches the shell
  // without being pasted into the script. A pipeline's status is that of its last command, which
  // is the program, and the complaints of yes about the closed pipe are thrown away so that stderr
  // holds the program's message alone.
  const PipeRun pipe = RunWithInput("/bin/sh", "", options,
                                    {"-c", "yes BLK 2>/dev/null | \"$0\" -", MORVANE_SIM_BINARY});
  EXPECT_FALSE(pipe.timed_out);
  EXPECT_EQ(pipe.exit_status, 2);
  EXPECT_EQ(
      pipe.err,
      "morvane-sim: <stdin>: larger than 64 MB, more than any circuit file holds: not read\n");
}

// The command line as Unix tools take it: --opt=value, "--" before a file
// whose name starts with a dash, and "-" for an output on standard output,
// which comes after the report.
TEST_F(Program, EqualsFormsTheEndOfOptionsAndDashForStandardOutput) {
  Write(dir_ / "-lp.ckt", circuit_);
  PipeRunOptions in_dir;
  in_dir.working_directory = dir_.path();
  const PipeRun spaced = RunWithInput(MORVANE_SIM_BINARY, "", in_dir,
                                      {"--trials", "20", "--csv", "s.csv", "--", "-lp.ckt"});
  ASSERT_EQ(spaced.exit_status, 0) << spaced.err;
  const PipeRun joined =
      RunWithInput(MORVANE_SIM_BINARY, "", in_dir, {"--trials=20", "--csv=j.csv", "lp.ckt"});
  ASSERT_EQ(joined.exit_status, 0) << joined.err;
  EXPECT_EQ(Replace(spaced.out, "morvane-sim: -lp.ckt", "morvane-sim: lp.ckt"), joined.out);
  EXPECT_EQ(ReadFileBytes(dir_ / "s.csv"), ReadFileBytes(dir_ / "j.csv"));
  EXPECT_EQ(RunWithInput(MORVANE_SIM_BINARY, "", in_dir, {"-lp.ckt"}).err,
            "morvane-sim: unknown option -lp.ckt (see morvane-sim --help)\n");

  const PipeRun dashed =
      RunWithInput(MORVANE_SIM_BINARY, "", in_dir, {"lp.ckt", "--trials", "20", "--csv", "-"});
  ASSERT_EQ(dashed.exit_status, 0) << dashed.err;
  EXPECT_EQ(dashed.out, joined.out + ReadFileBytes(dir_ / "j.csv"));
  const PipeRun svg =
      RunWithInput(MORVANE_SIM_BINARY, "", in_dir, {"lp.ckt", "--trials=20", "--svg=-"});
  ASSERT_EQ(svg.exit_status, 0) << svg.err;
  EXPECT_EQ(svg.out.rfind(joined.out + "<?xml", 0), 0u) << svg.out.substr(0, 200);
  EXPECT_EQ(svg.out.substr(svg.out.size() - 7), "</svg>\n");
}

// A value that reads but is unlikely is said on stderr with its line; the
// run goes on, and the report on stdout is not touched by it.
TEST_F(Program, WarnsOfAnUnlikelyValueOnItsLine) {
  const std::string farads = Replace(circuit_, "C=10nF", "C=10");
  std::size_t line = 1 + std::count(farads.begin(), farads.begin() + farads.find("C=10\r"), '\n');
  PipeRun run = Sim({"-", "--trials", "10"}, farads);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err,
            "morvane-sim: <stdin>:" + std::to_string(line) +
                ": warning: C=10 reads as 10 F, above 1 mF (without n, u or p it is in farads)\n");
  EXPECT_EQ(run.out.find("warning"), std::string::npos);
  // An option's value is warned of as the file's would be, before the file's.
  PipeRun option = Sim({"-", "--trials", "10", "--cin", "5"}, farads);
  EXPECT_EQ(option.exit_status, 0) << option.err;
  EXPECT_EQ(option.err.substr(0, option.err.find('\n') + 1),
            "morvane-sim: warning: --cin 5 reads as 5 F, above 1 mF (without n, u or p it is in "
            "farads)\n");
}

// The GBW search runs only when asked, and says what it measured; a
// tighter error asks for a faster op-amp.
TEST_F(Program, GbwNeedOnlyWhenAsked) {
  PipeRun plain = Sim({dir_ / "lp.ckt", "--trials", "0"});
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  EXPECT_EQ(plain.out.find("GBW needed"), std::string::npos);
  // Cuts the first "GBW needed" line out of a report, up to its newline, or gives an empty string
  // where there is none.
  auto block_need = [](const std::string& report) {
    std::size_t at = report.find("  GBW needed   ");
    return at == std::string::npos ? std::string() : report.substr(at, report.find('\n', at) - at);
  };
  PipeRun asked = Sim({dir_ / "lp.ckt", "--trials", "0", "--gbw-need"});
  ASSERT_EQ(asked.exit_status, 0) << asked.err;
  EXPECT_NE(asked.out.find("within 0.1 dB of the flat-gain op-amps' over the sweep"),
            std::string::npos)
      << asked.out;
  EXPECT_NE(block_need(asked.out).find("(every op-amp of the block)"), std::string::npos)
      << asked.out;
  PipeRun tighter = Sim({dir_ / "lp.ckt", "--trials", "0", "--gbw-need", "--gbw-error", "0.01"});
  ASSERT_EQ(tighter.exit_status, 0) << tighter.err;
  EXPECT_NE(tighter.out.find("within 0.01 dB"), std::string::npos);
  EXPECT_NE(block_need(tighter.out), block_need(asked.out));
  // The value is refused even though --gbw-need is not given, so options are checked whether or
  // not the run would use them.
  EXPECT_EQ(Sim({dir_ / "lp.ckt", "--gbw-error", "0"}).exit_status, 2);
}

// The yield run and the blocks are shared out over threads; the report must
// not show it, to the byte, whether the trials are all stable or not.
TEST_F(Program, ThreadsDoNotChangeTheReport) {
  // At gain 1000 the FSV5 block has trials that are unstable, and the check is moved to it so that
  // the yield run meets them.
  Write(dir_ / "unstable.ckt",
        Replace(testing::DesignedCircuitFile({'L', 2, 1000, 1000}), "   FSV1  ;", "   FSV5  ;"));
  for (const char* circuit : {"lp.ckt", "unstable.ckt"}) {
    // 1501 trials can't be split evenly over three threads, so the shares differ in size. The
    // other seed shows that the agreement doesn't hang on the default one.
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, {"--json"}, {"--trials", "1501", "--seed", "7"}}) {
      std::vector<std::string> arguments = {dir_ / circuit};
      arguments.insert(arguments.end(), extra.begin(), extra.end());
      std::vector<std::string> one_thread = arguments;
      one_thread.insert(one_thread.end(), {"--threads", "1"});
      std::vector<std::string> three = arguments;
      three.insert(three.end(), {"--threads", "3"});
      const PipeRun reference = Sim(one_thread);
      ASSERT_EQ(reference.exit_status, 0) << reference.err;
      EXPECT_EQ(Sim(arguments).out, reference.out) << circuit;
      EXPECT_EQ(Sim(three).out, reference.out) << circuit;
      // Makes sure that this circuit really had unstable trials, since the comparison would
      // otherwise say nothing about them. Only the plain report with default options is searched,
      // as the wording is that of the text form.
      if (std::string(circuit) == "unstable.ckt" && extra.empty()) {
        EXPECT_EQ(reference.out.find("unstable trials: 0\n"), std::string::npos) << reference.out;
      }
    }
  }
}

// The text after `key` in `json` up to the next ',' or '}': a number as
// written, "null", or "" when the key is not there.
std::string JsonFieldAfter(const std::string& json, const std::string& key, std::size_t from = 0) {
  const std::size_t at = json.find("\"" + key + "\":", from);
  if (at == std::string::npos) return "";
  const std::size_t start = at + key.size() + 3;
  return json.substr(start, json.find_first_of(",}", start) - start);
}

std::string FourDecimals(const std::string& number) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", std::stod(number));
  return text;
}

// The JSON carries every figure of the report's STAT section: the gain over
// the yield's own trials as the line under the yield gives it (with trials
// left out as unstable, too), each part's tolerance beside its share, the
// spread's seed and the GBW need's error bound.
TEST_F(Program, JsonCarriesTheFiguresOfTheReport) {
  Write(dir_ / "unstable.ckt",
        Replace(testing::DesignedCircuitFile({'L', 2, 1000, 1000}), "   FSV1  ;", "   FSV5  ;"));
  for (const char* circuit : {"lp.ckt", "unstable.ckt"}) {
    SCOPED_TRACE(circuit);
    const std::vector<std::string> arguments = {dir_ / circuit, "--trials", "300", "--percentiles",
                                                "--spread-trials", "40", "--gbw-need",
                                                "--gbw-error", "0.2"};
    const PipeRun text = Sim(arguments);
    std::vector<std::string> with_json = arguments;
    with_json.push_back("--json");
    const PipeRun json = Sim(with_json);
    ASSERT_EQ(text.exit_status, 0) << text.err;
    ASSERT_EQ(json.exit_status, 0) << json.err;
    const std::string& j = json.out;
    const std::size_t trial_gain = j.find("\"trial_gain\":");
    ASSERT_NE(trial_gain, std::string::npos) << j;
    const std::string line = "Hz over these trials: 1 % " +
                             FourDecimals(JsonFieldAfter(j, "p1", trial_gain)) + " dB, 50 % " +
                             FourDecimals(JsonFieldAfter(j, "p50", trial_gain)) + " dB, 99 % " +
                             FourDecimals(JsonFieldAfter(j, "p99", trial_gain)) + " dB (" +
                             JsonFieldAfter(j, "stable_trials", trial_gain) + " stable trials; " +
                             JsonFieldAfter(j, "unstable", j.find("\"monte_carlo\":")) +
                             " unstable, left out)";
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
    EXPECT_NE(text.out.find("spread over 40 trials of their own (seed " +
                            JsonFieldAfter(j, "seed", j.find("\"spread\":")) + ")"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("within " + JsonFieldAfter(j, "gbw_error_db") + " dB"),
              std::string::npos);
    const std::string tolerance = JsonFieldAfter(j, "tolerance", j.find("\"sensitivity\":"));
    ASSERT_FALSE(tolerance.empty()) << j;
    EXPECT_NE(text.out.find("of the variance (" + ShortText(std::stod(tolerance) * 100, 3) +
                            " % part)"),
              std::string::npos);
  }
  // Where trials are left out the two counts differ, so neither stands in
  // for the other.
  const PipeRun unstable = Sim({dir_ / "unstable.ckt", "--trials", "300", "--json"});
  EXPECT_NE(JsonFieldAfter(unstable.out, "unstable", unstable.out.find("\"monte_carlo\":")), "0");
}

TEST_F(Program, CsvJsonAndSpiceFiles) {
  PipeRun run = Sim({dir_ / "lp.ckt", "--trials", "100", "--json", "--csv", dir_ / "s.csv",
                     "--spice", dir_ / "s.cir"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out.front(), '{');
  EXPECT_NE(run.out.find("\"stat\":{\"block\":\"FSV1\",\"pass\":true"), std::string::npos)
      << run.out;
  int depth = 0;
  for (char c : run.out) depth += c == '{' || c == '[' ? 1 : c == '}' || c == ']' ? -1 : 0;
  EXPECT_EQ(depth, 0);
  std::string csv = ReadFileBytes(dir_ / "s.csv");
  EXPECT_EQ(csv.rfind("frequency_hz,FILT_db,FILT_deg,FSV5_db,FSV5_deg,FSV1_db,FSV1_deg,ideal_db,"
                      "ideal_deg,FILT_group_delay_s,FILT_noise_v_per_rthz,FSV5_noise_v_per_rthz,"
                      "FSV1_noise_v_per_rthz\n",
                      0),
            0u);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 101);  // 100 sweep points and Fc
  // Every point carries the exact block's group delay and each block's noise.
  EXPECT_EQ(csv.find(",\n"), std::string::npos) << csv;
  std::string spice = ReadFileBytes(dir_ / "s.cir");
  for (const char* expected : {".subckt FILT n4 n24", "E14 n14 0 n13 n15 1e+06", ".control",
                               "ac dec 30 10 20000", "print frequency vdb(out_FSV1)",
                               ".options temp=26.85\n", "noise v(out_FSV5) Vin dec 30 10 20000",
                               "print onoise_FSV5", ".endc"})
    EXPECT_NE(spice.find(expected), std::string::npos) << expected << "\n" << spice;
}

// The maker's op-amp library is outside input, checked before any work and
// only read: a malformed LIB:NAME, a missing or odd file, a subcircuit it
// lacks or gives other than five pins, a .control section (commands ngspice
// would run) or a path a netlist cannot quote are refused, status 2, and
// no netlist is written.
TEST_F(Program, AMakersOpAmpLibraryIsCheckedBeforeAnyWork) {
  Write(dir_ / "good.lib", "* models\n.subckt AMP1 1 2 3 4 5\nE1 5 0 1 2 1e5\n.ends\n"
                           ".SUBCKT wide 1 2 3 4\n+ 5 6 PARAMS: GAIN=1\n.ENDS\n");
  Write(dir_ / "runs.lib", ".subckt AMP1 1 2 3 4 5\n.ends\n.control\nshell touch x\n.endc\n");
  Write(dir_ / "quo\"te.lib", ".subckt AMP1 1 2 3 4 5\n.ends\n");
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const std::string lib = dir_ / "good.lib";
  for (const Case& c : {
           Case{{"--spice-opamp", lib}, "--spice-opamp needs LIB:NAME"},
           Case{{"--spice-opamp", lib + ":AMP 1"}, "'AMP 1' is not a subcircuit name"},
           Case{{"--spice-opamp", dir_ / "none.lib:AMP1"}, "none.lib: cannot open: No such file"},
           Case{{"--spice-opamp", dir_.path() + ":AMP1"}, "not a regular file"},
           Case{{"--spice-opamp", lib + ":AMP2"}, "good.lib: no subcircuit AMP2 in it"},
           Case{{"--spice-opamp", lib + ":WIDE"}, "subcircuit WIDE has 6 pins; an op-amp here has five"},
           Case{{"--spice-opamp", dir_ / "runs.lib:AMP1"}, "holds a .control section"},
           Case{{"--spice-opamp", dir_ / "quo\"te.lib:AMP1"}, "a quote or a control character"},
           Case{{"--spice-opamp", lib + ":AMP1", "--rails", "0"},
                "--rails needs the op-amps' rails each side in volts above 0"},
           Case{{"--spice-opamp", lib + ":AMP1", "--rails", "15k"}, "at most 1000"},
       }) {
    std::vector<std::string> arguments = {dir_ / "lp.ckt", "--trials", "0", "--spice", dir_ / "m.cir"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    PipeRun run = Sim(arguments);
    EXPECT_EQ(run.exit_status, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFileBytes(dir_ / "m.cir"), "") << c.message;
  }
  for (const auto& [arguments, message] :
       {std::pair{std::vector<std::string>{dir_ / "lp.ckt", "--spice-opamp", lib + ":AMP1"},
                  "--spice-opamp goes with --spice FILE"},
        std::pair{std::vector<std::string>{dir_ / "lp.ckt", "--spice", "-", "--rails", "12"},
                  "--rails judges a signal (give its RMS at the input with --signal V) or gives "
                  "the --spice-opamp op-amp its supplies"}}) {
    PipeRun run = Sim(arguments);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  }
  // A good one, name in any case: included by its absolute path, quoted.
  PipeRun run = Sim({dir_ / "lp.ckt", "--trials", "0", "--spice", dir_ / "m.cir", "--spice-opamp",
                     "good.lib:amp1"},
                    "");
  EXPECT_EQ(run.exit_status, 2) << "a relative library path is the working directory's";
  PipeRun good = Sim({dir_ / "lp.ckt", "--trials", "0", "--spice", dir_ / "m.cir",
                      "--spice-opamp", lib + ":amp1"});
  ASSERT_EQ(good.exit_status, 0) << good.err;
  const std::string netlist = ReadFileBytes(dir_ / "m.cir");
  EXPECT_NE(netlist.find(".include \"" + lib + "\"\n"), std::string::npos) << netlist;
  EXPECT_NE(netlist.find("X14 n13 n15 vpos vneg n14 amp1 $ U1\n"), std::string::npos) << netlist;
  EXPECT_NE(netlist.find("supplies of +15 V and -15 V"), std::string::npos) << netlist;
}

// The command line's sweep replaces the file's ESTP range in the report
// and in every output; the file's single frequency (Fc) stays.
TEST_F(Program, SweepFromTheCommandLine) {
  // The 11 points asked for don't include 1000 Hz, so the file's Fc comes on top and the report
  // and the CSV both count 12.
  PipeRun run = Sim({dir_ / "lp.ckt", "--trials", "10", "--from", "100", "--to=2000", "--points",
                     "11", "--csv", dir_ / "s.csv", "--spice", dir_ / "s.cir"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find("Sweep: 12 points from 100 Hz to 2000 Hz"), std::string::npos) << run.out;
  std::string csv = ReadFileBytes(dir_ / "s.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 12);
  // The newline before and the comma after tie the match to a whole first field, so "100" can't be
  // found inside "1000".
  EXPECT_NE(csv.find("\n100,"), std::string::npos);
  EXPECT_NE(csv.find("\n1000,"), std::string::npos);
  EXPECT_NE(csv.find("\n2000,"), std::string::npos);
  EXPECT_NE(ReadFileBytes(dir_ / "s.cir").find(" 100 2000\n"), std::string::npos);
  // Only the start is given, so the stop still comes from the file. The message has to say where
  // each of the two came from, as the user typed just one of them.
  PipeRun backwards = Sim({dir_ / "lp.ckt", "--from", "50000"});
  EXPECT_EQ(backwards.exit_status, 2);
  EXPECT_EQ(backwards.err,
            "morvane-sim: the sweep's stop, 20000 Hz (the file's ESTP), must lie above its start, "
            "50000 Hz (--from)"
            " (see morvane-sim --help)\n");
}

TEST_F(Program, PlotRenders) {
  PipeRun run =
      Sim({dir_ / "lp.ckt", "--trials", "100", "--spread-trials", "100", "--svg", dir_ / "p.svg"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::string svg = ReadFileBytes(dir_ / "p.svg");
  for (const char* expected :
       {"<svg", "Frequency (Hz)", "Gain (dB)", "ideal Butterworth", "STAT window of FSV1",
        "FSV1 E96 1 % spread, 1 to 99 %: 100 of 100 Monte Carlo trials", "</svg>"})
    EXPECT_NE(svg.find(expected), std::string::npos) << expected;
  std::string rsvg = testing::FindTool("rsvg-convert");
  // The checks on the SVG text have run by now, so a machine without the tool skips just the
  // rendering.
  if (rsvg.empty()) GTEST_SKIP() << "rsvg-convert is not installed (Debian package librsvg2-bin)";
  PipeRun render = RunWithInput(rsvg, "", {}, {"-o", dir_ / "p.png", dir_ / "p.svg"});
  EXPECT_EQ(render.exit_status, 0) << render.err;
  std::string png = ReadFileBytes(dir_ / "p.png");
  ASSERT_GT(png.size(), 1000u);
  // A PNG file starts with the byte 0x89 and then the letters PNG, so the comparison starts at the
  // second byte.
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

// The schematic is written with the other outputs, and renders; a block it
// cannot draw is refused before any work, status 2, and no output is
// written, the schematic's nor any other.
TEST_F(Program, SchematicRendersOrIsRefusedBeforeAnyOutput) {
  PipeRun run = Sim({dir_ / "lp.ckt", "--trials", "10", "--schematic", dir_ / "s.svg"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string svg = ReadFileBytes(dir_ / "s.svg");
  for (const char* expected : {"<svg", "FILT exact: 2 stages, low-pass", ">R1.1<", ">U2<", "</svg>"})
    EXPECT_NE(svg.find(expected), std::string::npos) << expected;

  std::string odd = circuit_;
  const std::size_t opa = odd.find("   OPA");
  odd.insert(opa, "   RES 14  0 R=10k\r\n");
  Write(dir_ / "odd.ckt", odd);
  PipeRun refused = Sim({dir_ / "odd.ckt", "--trials", "10", "--schematic", dir_ / "t.svg",
                         "--csv", dir_ / "t.csv"});
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_NE(refused.err.find("odd.ckt:"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("block FILT, Stage 1: not a Sallen-Key stage"), std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(ReadFileBytes(dir_ / "t.svg"), "");
  EXPECT_EQ(ReadFileBytes(dir_ / "t.csv"), "");

  std::string rsvg = testing::FindTool("rsvg-convert");
  if (rsvg.empty()) GTEST_SKIP() << "rsvg-convert is not installed (Debian package librsvg2-bin)";
  PipeRun render = RunWithInput(rsvg, "", {}, {"-o", dir_ / "s.png", dir_ / "s.svg"});
  EXPECT_EQ(render.exit_status, 0) << render.err;
  std::string png = ReadFileBytes(dir_ / "s.png");
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

}  // namespace
}  // namespace morvane::sim
