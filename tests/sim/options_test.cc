/*
 * Checks how the morvane-sim command line is turned into Options, and what the user is told when
 * it is not. Accepted argument lists go through ParseOptions and the resulting fields are
 * compared, while refused ones go through Refusal, which turns the thrown OptionsError into text
 * that a table row can be compared with. A second stage is tested on its own: ApplySweepRequest
 * lays the sweep part of the options over the range read from a circuit file. The last test ties
 * the help text and the manual page to the default values of Options. The tests share no state, so
 * they can run in any order.
 */
#include "sim/read/options.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/read/errors.h"
#include "sim/read/part_value.h"
#include "sim/read/sweep_points.h"
#include "sim/read/text_util.h"
#include "tests/support/pipe_run.h"

namespace morvane::sim {
namespace {

// The message ParseOptions refuses the arguments with, or "" when it takes them.
std::string Refusal(const std::vector<std::string>& arguments) {
  // Only OptionsError is turned into text. Any other exception leaves this function and fails the
  // calling test, so a wrong exception type cannot pass as a refusal. The parsed Options are
  // dropped, as callers want the message alone.
  try {
    ParseOptions(arguments);
    return "";
  } catch (const OptionsError& error) {
    return error.what();
  }
}

TEST(Options, SweepOptionsTakeFrequenciesAsEstpDoes) {
  Options options = ParseOptions({"f.ckt", "--from", "5", "--to", "2e3", "--points", "301"});
  EXPECT_EQ(options.sweep.from, 5);
  EXPECT_EQ(options.sweep.to, 2000);
  EXPECT_EQ(options.sweep.points, 301);
  // With no sweep option given, any() must be false, although the file name itself was parsed.
  EXPECT_FALSE(ParseOptions({"f.ckt"}).sweep.any());  // the file's sweep by default

  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // Rows cover both sides of a limit where there is one: 1 and 100001 lie just outside the 2 to
  // 100000 points allowed. Expected messages may stop early, since only the beginning is compared.
  for (const Case& c : {
           Case{{"f.ckt", "--from", "0"}, "--from needs a frequency in Hz greater than 0, not '0'"},
           Case{{"f.ckt", "--to", "-5"}, "--to needs a frequency in Hz greater than 0, not '-5'"},
           Case{{"f.ckt", "--to", "inf"}, "--to needs a frequency in Hz greater than 0, not 'inf'"},
           Case{{"f.ckt", "--to", "1e101"},
                "--to 1e101 Hz lies outside the range morvane-sim solves, 1e-100 Hz to 1e+100 Hz"},
           Case{{"f.ckt", "--from", "1e-101"},
                "--from 1e-101 Hz lies outside the range morvane-sim solves"},
           Case{{"f.ckt", "--points", "1"},
                "--points needs a whole number from 2 to 100000, not '1'"},
           Case{{"f.ckt", "--points", "100001"}, "--points needs a whole number from 2 to 100000"},
           Case{{"f.ckt", "--points", "2.5"}, "--points needs a whole number"},
           Case{{"f.ckt", "--from"}, "--from needs a value"},
       }) {
    const std::string refusal = Refusal(c.arguments);
    // rfind with position 0 can match only at index 0, so this is a "starts with" test. If the
    // arguments were wrongly taken, refusal would be "" and rfind would return npos, which fails
    // here too.
    EXPECT_EQ(refusal.rfind(c.message, 0), 0u) << refusal;
  }
}

// "--opt value" and "--opt=value" are one option; "--" ends the options, so
// a circuit file may start with "-"; "-" is standard input, and an output
// named "-" is handed on as it is (it means standard output).
TEST(Options, ValueFormsAndTheEndOfTheOptions) {
  // The same settings are written in both forms, with the file name standing between options, so
  // that one loop can hold both results to the same expectations.
  const Options spaced =
      ParseOptions({"--trials", "50", "f.ckt", "--csv", "out.csv", "--vary", "resistors"});
  const Options joined =
      ParseOptions({"--trials=50", "f.ckt", "--csv=out.csv", "--vary=resistors"});
  for (const Options* o : {&spaced, &joined}) {
    EXPECT_EQ(o->trials, 50);
    EXPECT_EQ(o->input, "f.ckt");
    EXPECT_EQ(o->csv, "out.csv");
    EXPECT_TRUE(o->resistors_only);
  }
  EXPECT_EQ(ParseOptions({"--csv=a=b.csv", "f"}).csv, "a=b.csv");  // the first "=" splits
  // The joined form is the way to pass a value that looks like an option. The spaced form of the
  // same value is refused in the table below, and its message points to this spelling.
  EXPECT_EQ(ParseOptions({"--csv=--json", "f"}).csv, "--json");
  EXPECT_EQ(ParseOptions({"--json", "--", "--trials"}).input, "--trials");
  // The "--" affects only what follows it: --json before it still counts as an option, while
  // --trials after it became the file name.
  EXPECT_TRUE(ParseOptions({"--json", "--", "--trials"}).json);
  EXPECT_EQ(ParseOptions({"--", "-"}).input, "-");
  EXPECT_EQ(ParseOptions({"-"}).input, "-");
  // A lone "-" is accepted as the value of a spaced option, although it starts like an option.
  const Options dashes = ParseOptions({"f", "--csv", "-", "--svg=-", "--spice", "-"});
  EXPECT_EQ(dashes.csv, "-");
  EXPECT_EQ(dashes.svg, "-");
  EXPECT_EQ(dashes.spice, "-");
  EXPECT_TRUE(ParseOptions({"-h"}).help);

  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // An "=" with nothing after it still counts as giving a value: --help= is refused for taking ''
  // and --trials= for '' not being a number. After "--", g is a second file name and not an
  // option, hence the message naming both files.
  for (const Case& c : {
           Case{{"f", "--json=yes"}, "--json takes no value, not 'yes'"},
           Case{{"f", "--help="}, "--help takes no value, not ''"},
           Case{{"f", "--csv", "--json"},
                "--csv needs a value, not the option --json (write --csv=--json"},
           Case{{"f", "--csv"}, "--csv needs a value"},
           Case{{"f", "--trials="}, "--trials needs a whole number from 0 to 100000000, not ''"},
           Case{{"f", "--bogus=1"}, "unknown option --bogus"},
           Case{{"f", "-x"}, "unknown option -x"},
           Case{{"f", "--", "g"}, "more than one circuit file: f and g"},
           Case{{"--"}, "no circuit file named"},
           Case{{""}, "an empty circuit file name"},
       }) {
    const std::string refusal = Refusal(c.arguments);
    EXPECT_EQ(refusal.rfind(c.message, 0), 0u) << refusal;
    // The prefix check above does not reach the end of the message, so the pointer to the help is
    // looked for separately.
    EXPECT_NE(refusal.find("(see morvane-sim --help)"), std::string::npos) << refusal;
  }
}

// The tolerances parts are bought with: per cent in the file's value syntax,
// a % after it allowed; what cannot be meant is refused.
TEST(Options, TolerancesAsBought) {
  const Options o = ParseOptions({"f", "--res-tolerance", "0.5", "--cap-tolerance=5%",
                                  "--distribution", "normal"});
  // Per cent becomes a fraction: 0.5 is stored as 0.005 and 5% as 0.05. EXPECT_EQ compares doubles
  // exactly, so a change in how the division is done can fail here by a single last bit.
  EXPECT_EQ(o.resistor_tolerance, 0.005);
  EXPECT_EQ(o.capacitor_tolerance, 0.05);
  EXPECT_TRUE(o.normal);
  const Options defaults = ParseOptions({"f"});
  // A negative tolerance means that none was given. Zero cannot serve for that, because 0 per cent
  // is a valid request, as checked below.
  EXPECT_LT(defaults.resistor_tolerance, 0);
  EXPECT_LT(defaults.capacitor_tolerance, 0);
  EXPECT_FALSE(defaults.normal);
  // The suffix is applied before the per cent: 500m is 0.5 per cent, which is 0.005.
  EXPECT_EQ(ParseOptions({"f", "--cap-tolerance", "500m"}).capacitor_tolerance, 0.005);
  EXPECT_EQ(ParseOptions({"f", "--res-tolerance", "0"}).resistor_tolerance, 0);
  EXPECT_FALSE(ParseOptions({"f", "--distribution=uniform"}).normal);
  struct Case {
    std::vector<std::string> arguments;
    std::string refusal;
  };
  // Here the whole message is compared, including the closing pointer to the help, so an expected
  // text must be complete.
  for (const Case& c : {
           Case{{"f", "--res-tolerance", "51"},
                "--res-tolerance needs a tolerance in per cent from 0 to 50, not '51'"},
           Case{{"f", "--cap-tolerance", "-1"},
                "--cap-tolerance needs a tolerance in per cent from 0 to 50, not '-1'"},
           Case{{"f", "--cap-tolerance", "5 %%"},
                "--cap-tolerance needs a tolerance in per cent from 0 to 50, not '5 %%'"},
           Case{{"f", "--distribution", "gauss"},
                "--distribution takes uniform or normal, not 'gauss'"},
           Case{{"f", "--vary", "resistors", "--cap-tolerance", "5"},
                "--vary resistors holds the capacitors at their values: it does not go with "
                "--cap-tolerance"},
       })
    EXPECT_EQ(Refusal(c.arguments), c.refusal + " (see morvane-sim --help)");
  // --optimize chooses for the mask and the parts as bought.
  const Options chosen =
      ParseOptions({"f", "--optimize", "o.ckt", "--mask", "fp=1k ap=1 fs=3k as=20",
                    "--res-tolerance", "1", "--cap-tolerance", "5", "--distribution", "normal"});
  // ASSERT and not EXPECT: the next line dereferences the optional, which is undefined when it is
  // empty, so the test has to stop here.
  ASSERT_TRUE(chosen.mask.has_value());
  EXPECT_EQ(chosen.mask->fs, 3000);
  EXPECT_EQ(chosen.resistor_tolerance, 0.01);
  EXPECT_EQ(chosen.capacitor_tolerance, 0.05);
  EXPECT_TRUE(chosen.normal);
}

// A whole number beyond what a long long holds is refused, not converted:
// the conversion itself would be undefined (the sanitizer build checks).
// --bias-balance is a factor of 1 or more, or 0 for no limit, and like the
// other choices of --optimize it goes with it only.
TEST(Options, BiasBalanceIsAFactorForOptimize) {
  EXPECT_EQ(ParseOptions({"f", "--optimize", "o"}).bias_balance, kDefaultBiasBalance);
  EXPECT_EQ(ParseOptions({"f", "--optimize", "o", "--bias-balance", "2.2"}).bias_balance, 2.2);
  // Zero is the one value below 1 that is taken, as it switches the limit off; 0.5 is refused
  // below.
  EXPECT_EQ(ParseOptions({"f", "--optimize", "o", "--bias-balance=0"}).bias_balance, 0);
  EXPECT_EQ(ParseOptions({"f", "--optimize", "o", "--bias-balance", "1"}).bias_balance, 1);
  // The list has a number just under the limit, a negative one, a word, infinity and an empty
  // value. The bad text must come back between quotes, so the empty one ends in ''.
  for (const char* bad : {"0.5", "-2", "x", "inf", ""})
    EXPECT_EQ(
        Refusal({"f", "--optimize", "o", "--bias-balance", bad})
            .rfind(std::string("--bias-balance needs a factor of 1 or more (0: no limit), not '") +
                       bad + "'",
                   0),
        0u)
        << bad;
  EXPECT_EQ(Refusal({"f", "--bias-balance", "2"}),
            "--bias-balance goes with --optimize OUT.CKT, which chooses the parts (see "
            "morvane-sim --help)");
}

TEST(Options, HugeCountsAreRefusedBeforeAnyConversion) {
  // A 64-bit signed integer ends at 9223372036854775807, about 9.22e18, so 9.3e18 lies just beyond
  // it and 1e300 far beyond. A seed of 1e19 would still fit an unsigned 64-bit integer, but is
  // refused like the others. The negative seed covers the lower end.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"f", "--trials", "1e19"},
        {"f", "--seed", "1e19"},
        {"f", "--seed", "-1e19"},
        {"f", "--spread-trials", "1e300"},
        {"f", "--threads", "1e300"},
        {"f", "--points", "9.3e18"}}) {
    const std::string refusal = Refusal(arguments);
    // arguments[1] is the option's name, which opens the message. The limits after "from" differ
    // between options and are left out.
    EXPECT_EQ(refusal.rfind(arguments[1] + " needs a whole number from ", 0), 0u) << refusal;
  }
  // This seed is 2 to the power 53. Up to there every whole number has an exact double, so the
  // seed must come through unchanged even if it is read as a floating-point value.
  EXPECT_EQ(ParseOptions({"f", "--seed", "9007199254740992"}).seed, 9007199254740992u);
  // The upper limit of --trials is itself allowed, and exponent notation is accepted for a whole
  // number.
  EXPECT_EQ(ParseOptions({"f", "--trials", "1e8"}).trials, 100000000);
}

// The noise and headroom options take the file's value syntax (suffixes,
// V/us for the slew rate) and refuse what no run could use.
TEST(Options, NoiseAndHeadroomValues) {
  const Options o =
      ParseOptions({"f", "--en", "4n", "--in=0.5p", "--temperature", "77", "--noise-band",
                    "20:20k", "--signal", "250m", "--rails", "13", "--slew", "0.5V/us", "--rout",
                    "1k"});
  // Expected values are written as the number times its suffix's factor, because the comparison is
  // exact and a decimal literal may round to a neighbouring double.
  EXPECT_EQ(o.en, 4 * 1e-9);
  EXPECT_EQ(o.in, 0.5 * 1e-12);
  EXPECT_EQ(o.temperature_k, 77);
  EXPECT_EQ(o.noise_low_hz, 20);
  EXPECT_EQ(o.noise_high_hz, 20 * 1e3);
  EXPECT_EQ(o.signal_v, 250 * 1e-3);
  EXPECT_EQ(o.rails_v, 13);
  // The option is in volts per microsecond but the field in volts per second, so 0.5 becomes
  // 500000.
  EXPECT_EQ(o.slew_v_per_s, 0.5e6);
  EXPECT_EQ(o.rout, 1e3);
  EXPECT_EQ(ParseOptions({"f"}).temperature_k, kDefaultTemperatureK);
  // Without a unit the slew rate is still in V/us: 500m is 0.5 V/us, or 500000 V/s. The --signal
  // is there because --slew is refused without it.
  EXPECT_EQ(ParseOptions({"f", "--signal", "1", "--slew", "500m"}).slew_v_per_s, 500 * 1e-3 * 1e6);

  struct Case {
    std::vector<std::string> arguments;
    std::string refusal;
  };
  // Besides unreadable values, the rows cover options that depend on others: --rails needs a
  // signal or the --spice-opamp op-amp, --slew needs a signal, and --noise-margin needs
  // --optimize. In the row with two --slew options the first is good and the second is not, and
  // the arguments are still refused.
  const Case cases[] = {
      {{"f", "--en", "0"},
       "--en needs a voltage noise in V/sqrt(Hz) above 0 (a number with an optional suffix such "
       "as n, p, k or MEG), not '0'"},
      {{"f", "--temperature", "cold"}, "--temperature needs a temperature in kelvin above 0"},
      {{"f", "--noise-band", "20k"}, "--noise-band needs a band F1:F2 in Hz (for example 20:20k)"},
      {{"f", "--noise-band", "1:2:3"}, "--noise-band needs a band F1:F2"},
      {{"f", "--noise-band", "20k:20"},
       "--noise-band 20k:20: the band's lower end must lie below its upper"},
      {{"f", "--noise-band", "1e-200:1"},
       "--noise-band 1e-200:1: 1e-200 Hz lies outside the range morvane-sim solves"},
      {{"f", "--slew", "0.5", "--signal", "1", "--slew=fast"}, "--slew needs a slew rate in V/us"},
      {{"f", "--rails", "13"},
       "--rails judges a signal (give its RMS at the input with --signal V) or gives the "
       "--spice-opamp op-amp its supplies"},
      {{"f", "--signal", "1", "--rails", "15k"},
       "--rails is the op-amps' rails each side in volts, at most 1000, not '15k'"},
      {{"f", "--slew", "0.5"}, "--slew judges a signal: give its RMS at the input with --signal V"},
      {{"f", "--optimize", "o.ckt", "--signal", "1"},
       "--optimize does not study the file as the report does, so --signal would be ignored"},
      {{"f", "--noise-margin", "2"},
       "--noise-margin goes with --optimize OUT.CKT, which chooses the parts"},
      {{"f", "--optimize", "o.ckt", "--noise-margin", "-1"},
       "--noise-margin needs decibels of 0 or more (how far the noise may rise), not '-1'"},
      {{"f", "--optimize", "o.ckt", "--noise-margin", "loud"},
       "--noise-margin needs decibels of 0 or more"},
      {{"f", "--optimize", "o.ckt", "--noise-margin", "inf"},
       "--noise-margin needs decibels of 0 or more"},
  };
  for (const Case& c : cases) {
    const std::string refusal = Refusal(c.arguments);
    EXPECT_EQ(refusal.rfind(c.refusal, 0), 0u) << refusal;
  }
  // The optimizer's model takes the op-amps' noise and output resistance,
  // and weighs the noise at the temperature and over the band given.
  EXPECT_EQ(ParseOptions({"f", "--optimize", "o.ckt", "--rout", "75", "--en", "3n"}).rout, 75);
  const Options optimize = ParseOptions({"f", "--optimize", "o.ckt", "--temperature", "350",
                                         "--noise-band", "20:20k", "--noise-margin", "500m"});
  EXPECT_EQ(optimize.temperature_k, 350);
  EXPECT_EQ(optimize.noise_high_hz, 20e3);
  // The margin takes suffixes too: 500m is half a decibel.
  EXPECT_EQ(optimize.noise_margin_db, 0.5);
  // Zero is the lowest margin taken, and must not be confused with an option left out, which gives
  // kDefaultNoiseMarginDb.
  EXPECT_EQ(ParseOptions({"f", "--optimize", "o", "--noise-margin=0"}).noise_margin_db, 0);
  EXPECT_EQ(ParseOptions({"f", "--optimize", "o", "--noise-margin", "3dB"}).noise_margin_db, 3);
  EXPECT_EQ(ParseOptions({"f", "--optimize", "o"}).noise_margin_db, kDefaultNoiseMarginDb);
}

// An empty output name was taken as "no output": the run said nothing and
// wrote nothing.
TEST(Options, AnEmptyOutputNameIsRefused) {
  for (const char* option : {"--csv", "--svg", "--spice"}) {
    // An empty name can arrive in two ways, as an empty argument of its own or as nothing after
    // the "=". Both must give the same message.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"f", option, ""}, {"f", std::string(option) + "="}}) {
      EXPECT_EQ(Refusal(arguments),
                std::string(option) +
                    " needs a file name (- for standard output), not an empty one"
                    " (see morvane-sim --help)");
    }
  }
}

// Every value option reads a value as the circuit file writes it, and says
// what a circuit file's value would draw a warning for.
TEST(Options, ValueOptionsTakeTheFilesValuesAndWarnAsTheReaderDoes) {
  // The pointer to member names the Options field that a row should set, so one loop can check
  // options stored in different fields. A new row needs only the option, its text, the field and
  // the value in base units.
  const struct {
    std::string option, text;
    double Options::*field;
    double value;
  } taken[] = {
      {"--gbw", "1MEG", &Options::gbw, 1e6},
      {"--gbw", "10MEGHz", &Options::gbw, 1e7},
      {"--gbw", "2.5e6", &Options::gbw, 2.5e6},
      {"--cin", "5p", &Options::cin, 5 * 1e-12},
      {"--cin", "4.7 pF", &Options::cin, 4.7 * 1e-12},
      {"--source-ohms", "1k", &Options::source_ohms, 1e3},
      {"--load-ohms", "4k7", &Options::load_ohms, 4700},
      {"--load-ohms", "600Ohm", &Options::load_ohms, 600},
  };
  for (const auto& t : taken) {
    const Options options = ParseOptions({"f", t.option, t.text});
    EXPECT_EQ(options.*(t.field), t.value) << t.option << " " << t.text;
    // These spellings are ordinary ones and must pass without a warning. In 4k7 the suffix stands
    // where the decimal point would be, giving 4700.
    EXPECT_TRUE(options.warnings.empty()) << t.option << " " << t.text;
  }
  // The part ranges are tested apart from the table because they sit inside the nested ranges
  // member and are refused without --optimize.
  EXPECT_EQ(ParseOptions({"f", "--optimize", "o", "--r-min", "2k2"}).ranges.r_low, 2200);
  EXPECT_EQ(ParseOptions({"f", "--optimize", "o", "--c-max", "2u2"}).ranges.c_high, 2.2 * 1e-6);

  // These values are accepted but draw a warning that shows how they were read. M is milli, so
  // 1000M is 1000 times 0.001, or 1 Hz, and 2M is 0.002 ohm.
  const struct {
    std::vector<std::string> arguments;
    std::string warning;
  } warned[] = {
      {{"f", "--cin", "5"}, "--cin 5 reads as 5 F, above 1 mF (without n, u or p it is in farads)"},
      {{"f", "--gbw", "1000M"}, "--gbw 1000M reads as 1 Hz (M is milli: write MEG for mega)"},
      {{"f", "--source-ohms=2M"},
       "--source-ohms 2M reads as 0.002 ohm (M is milli: write MEG for mega)"},
      {{"f", "--optimize", "o", "--r-min", "0.5"}, "--r-min 0.5 reads as 0.5 ohm, below 1 ohm"},
  };
  // The whole list is compared, so a second warning, or a repeat of the same one, fails as well.
  for (const auto& w : warned)
    EXPECT_EQ(ParseOptions(w.arguments).warnings, std::vector<std::string>{w.warning});

  // The texts cover zero, a negative value, no number, an unknown suffix, a unit that fits none of
  // these four options, and infinity.
  for (const char* option : {"--gbw", "--cin", "--source-ohms", "--load-ohms"})
    for (const char* text : {"0", "-1k", "x", "5q", "10kV", "inf"}) {
      const std::string refusal = Refusal({"f", option, text});
      EXPECT_EQ(refusal.rfind(std::string(option) + " needs a value above 0, such as ", 0), 0u)
          << refusal;
      // The message gives an example after "such as", which this test does not fix, so the quoted
      // input is searched for instead of being compared at a set place.
      EXPECT_NE(refusal.find(std::string("not '") + text + "'"), std::string::npos) << refusal;
    }
}

// An option that --optimize would take and then ignore is refused, and so
// is one that only shapes its choice when there is none to shape.
TEST(Options, OptionsThatWouldBeIgnoredAreRefused) {
  // The first entry in a row is the option that the message must name. In the last row --gbw-error
  // comes along, but --gbw-need is the one to be reported.
  for (const std::vector<std::string>& extra : {std::vector<std::string>{"--check"},
                                                {"--gbw-need"},
                                                {"--percentiles"},
                                                {"--sensitivity"},
                                                {"--spread-trials", "10"},
                                                {"--csv", "s.csv"},
                                                {"--svg", "s.svg"},
                                                {"--points", "50"},
                                                {"--gbw-need", "--gbw-error", "0.2"}}) {
    std::vector<std::string> arguments = {"f", "--optimize", "o.ckt"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const std::string refusal = Refusal(arguments);
    EXPECT_EQ(refusal.rfind("--optimize does not study the file as the report does, so " +
                                extra.front() + " would be ignored",
                            0),
              0u)
        << refusal;
  }
  // These rows are the reverse case: the option is given without --optimize, and its name must
  // open the message. Values are valid, so the missing --optimize is the only reason to refuse.
  for (const std::vector<std::string>& alone : {std::vector<std::string>{"--bom", "b.csv"},
                                                {"--keep-capacitors"},
                                                {"--stage-error", "2"},
                                                {"--r-min", "2k"},
                                                {"--r-max", "2MEG"},
                                                {"--c-min", "1n"},
                                                {"--c-max", "1u"}}) {
    std::vector<std::string> arguments = {"f"};
    arguments.insert(arguments.end(), alone.begin(), alone.end());
    EXPECT_EQ(Refusal(arguments), alone.front() +
                                      " goes with --optimize OUT.CKT, which chooses the parts"
                                      " (see morvane-sim --help)");
  }
  EXPECT_EQ(Refusal({"f", "--gbw-error", "0.2"}),
            "--gbw-error goes with --gbw-need, the search it bounds (see morvane-sim --help)");
  // An empty result from Refusal means that the arguments were taken.
  EXPECT_EQ(Refusal({"f", "--gbw-need", "--gbw-error", "0.2"}), "");
  // What --optimize does use is still taken with it.
  EXPECT_EQ(Refusal({"f", "--optimize", "o.ckt", "--trials", "50", "--seed", "3", "--json",
                     "--spice", "o.cir", "--gbw", "1MEG", "--threads", "2", "--vary", "resistors"}),
            "");
}

// The request is laid over the file's ESTP range; the ends must still rise,
// and the message says where each end came from.
TEST(Options, SweepRequestOverTheFilesRange) {
  // A zero in the request stands for "not given" and keeps what the sweep has. For example {0,
  // 200, 50} over the file's 10 to 20000 Hz with 100 points gives 10 to 200 Hz with 50 points. In
  // rows with a refusal, start, stop and points are not looked at.
  struct Case {
    SweepRequest request;
    bool file_has_range;
    double start, stop;
    int points;
    std::string refusal;  // "" when taken
  };
  // Without a file range, both ends must come from the request; the number of points may be left
  // out, and 100 is then expected. The row with 50 for both ends shows that the stop must lie
  // strictly above the start.
  const Case cases[] = {
      {{}, true, 10, 20000, 100, ""},
      {{5, 500, 0}, true, 5, 500, 100, ""},
      {{0, 0, 7}, true, 10, 20000, 7, ""},
      {{100, 0, 0}, true, 100, 20000, 100, ""},
      {{0, 200, 50}, true, 10, 200, 50, ""},
      {{5, 500, 0}, false, 5, 500, 100, ""},
      {{5, 500, 9}, false, 5, 500, 9, ""},
      {{30000, 0, 0},
       true,
       0,
       0,
       0,
       "the sweep's stop, 20000 Hz (the file's ESTP), must lie above its start, 30000 Hz (--from)"},
      {{0, 5, 0},
       true,
       0,
       0,
       0,
       "the sweep's stop, 5 Hz (--to), must lie above its start, 10 Hz (the file's ESTP)"},
      {{50, 50, 0},
       true,
       0,
       0,
       0,
       "the sweep's stop, 50 Hz (--to), must lie above its start, 50 Hz (--from)"},
      {{5, 0, 0},
       false,
       0,
       0,
       0,
       "the file has no ESTP range to change: give both --from and --to"},
      {{0, 0, 9},
       false,
       0,
       0,
       0,
       "the file has no ESTP range to change: give both --from and --to"},
  };
  for (const Case& c : cases) {
    Sweep sweep;
    // Without a file range the sweep keeps its default members, so those rows also depend on the
    // defaults of Sweep.
    if (c.file_has_range) {
      sweep.has_range = true;
      sweep.start = 10;
      sweep.stop = 20000;
      sweep.points = 100;
    }
    // Set with or without a range, so that a request that touches the single frequencies shows up
    // in both cases.
    sweep.extra = {1000};
    try {
      ApplySweepRequest(c.request, sweep);
      // Reached only when nothing was thrown. A row that expects a refusal then fails here, as its
      // text is not empty, so a missing exception cannot go unnoticed.
      EXPECT_EQ(c.refusal, "") << "taken";
      EXPECT_TRUE(sweep.has_range);
      EXPECT_EQ(sweep.start, c.start);
      EXPECT_EQ(sweep.stop, c.stop);
      EXPECT_EQ(sweep.points, c.points);
      EXPECT_EQ(sweep.extra, std::vector<double>{1000});  // the file's single frequencies stay
    } catch (const OptionsError& error) {
      // A row that should have been taken has an empty refusal, which cannot equal a thrown
      // message ending in the help pointer, so an unexpected refusal fails here.
      EXPECT_EQ(error.what(), c.refusal + " (see morvane-sim --help)");
    }
  }
}

// The range written as "LOW to HIGH" after `opening` in `text`, up to the next
// ')' or ';', read as a circuit file's values; {0, 0} when it is not there.
std::pair<double, double> RangeAfter(const std::string& text, const std::string& opening,
                                     Unit unit) {
  const std::size_t at = text.find(opening);
  if (at == std::string::npos) return {0, 0};
  const std::size_t start = at + opening.size();
  // With opening "(" and the text "(1k to 2MEG)", range becomes "1k to 2MEG". If neither end mark
  // follows, find_first_of gives npos and substr simply runs to the end of the text.
  const std::string range = text.substr(start, text.find_first_of(");", start) - start);
  const std::size_t to = range.find(" to ");
  if (to == std::string::npos) return {0, 0};
  // The 4 skips the length of " to ". A side that cannot be read as a part value becomes 0, which
  // then fails against a nonzero default instead of ending the test early.
  return {ParsePartValue(range.substr(0, to), unit).value_or(0),
          ParsePartValue(range.substr(to + 4), unit).value_or(0)};
}

// The defaults live in run_defaults.h; --help and the manual page say them in
// words, which must not drift from the numbers.
TEST(Options, HelpAndManualPageStateTheDefaults) {
  // Built directly and not parsed, so these are the member defaults themselves.
  const Options defaults;
  const std::string help = HelpText();
  // The page is read from the source tree as raw manual markup, not as it is displayed, so the
  // phrases searched for below must match that markup.
  const std::string page = morvane::testing::ReadFileBytes(MORVANE_SOURCE_DIR "/man/morvane-sim.1");
  const std::string trials = std::to_string(defaults.trials);
  const std::string seed = std::to_string(defaults.seed);
  // The numbers are built into phrases, so a changed default fails until the wording follows. The
  // search is for exact text: rewording one of these phrases, or breaking it over two lines, fails
  // too.
  for (const std::string& words :
       {"Monte Carlo trials (" + trials + ") and their seed (" + seed + ")",
        "--percentiles (" + std::to_string(defaults.spread_trials) + ")"})
    EXPECT_NE(help.find(words), std::string::npos) << words;
  for (const std::string& words :
       {"for the yield (default " + trials + ")", "of the trials (default " + seed + ")"})
    EXPECT_NE(page.find(words), std::string::npos) << words;
  const std::string balance = ShortText(defaults.bias_balance);
  EXPECT_NE(help.find("--bias-balance F (" + balance + ")"), std::string::npos);
  EXPECT_NE(page.find("of it (default " + balance + ")"), std::string::npos);
  const std::string margin = ShortText(defaults.noise_margin_db);
  // The line break and the four spaces are part of the match, so rewrapping this entry of the help
  // means changing the test.
  EXPECT_NE(help.find("--noise-margin DB\n    (" + margin + ": "), std::string::npos);
  EXPECT_NE(page.find("file's own parts (default " + margin + ";"), std::string::npos);

  const PartRanges& ranges = defaults.ranges;
  // This follows the manual source literally: the option name stands on its own .B line and its
  // hyphens are written with backslashes.
  const std::string optimize = "range for\n.B \\-\\-optimize\n(default ";
  // The text member is a reference to help or page, which outlive the table, so neither long
  // string is copied.
  const struct {
    const std::string& text;
    std::string opening;
    Unit unit;
    double low, high;
  } stated[] = {
      {help, "--r-max R (", Unit::kOhm, ranges.r_low, ranges.r_high},
      {help, "--c-max C (", Unit::kFarad, ranges.c_low, ranges.c_high},
      {page, "the resistor " + optimize, Unit::kOhm, ranges.r_low, ranges.r_high},
      {page, "the capacitor " + optimize, Unit::kFarad, ranges.c_low, ranges.c_high},
  };
  for (const auto& range : stated) {
    // Adds the opening phrase to a failure, which tells which of the stated ranges is wrong.
    SCOPED_TRACE(range.opening);
    const auto [low, high] = RangeAfter(range.text, range.opening, range.unit);
    // EXPECT_DOUBLE_EQ allows a few units in the last place, since a value read from text with a
    // suffix may round differently from the default. A phrase that was not found gives 0 here.
    EXPECT_DOUBLE_EQ(low, range.low);
    EXPECT_DOUBLE_EQ(high, range.high);
  }
}

}  // namespace
}  // namespace morvane::sim
