/*
 * Turns the command line into an Options. Parser walks the arguments once, left to right, and
 * takes each as the circuit file or looks it up in kRules, whose apply functions check the value's
 * text with the helpers above the table and store the result. Rules between options wait until the
 * last argument is read, since the order is free: CheckPlan and CheckTogether work from the set of
 * names given and the values stored. The first problem found throws OptionsError, so a
 * half-checked Options is not returned.
 */
#include "sim/read/options.h"

#include <climits>
#include <cmath>
#include <set>
#include <string_view>

#include "sim/read/errors.h"
#include "sim/read/part_value.h"
#include "sim/read/sweep_points.h"
#include "sim/read/text_util.h"
#include "sim/read/unlikely_value.h"

namespace morvane::sim {
namespace {

// [[noreturn]] tells the compiler that control does not come back, which is why the helpers can
// dereference their optional right after a failed check would have called this.
[[noreturn]] void Refuse(const std::string& message) { throw OptionsError(message); }

// The number passes through a double, and the callers narrow the result to int or a 64-bit seed,
// so the high bound a rule passes must fit the type it casts to.
long long WholeNumber(const std::string& option, const std::string& text, long long low,
                      long long high) {
  // The range test is written as a negated "inside", so a NaN, which compares false with both
  // bounds, is refused too. 2.5 passes the range and fails against its floor, 2.
  auto value = ParseNumber(text);
  // The range first: converting a double beyond long long is undefined.
  if (!value || !(*value >= static_cast<double>(low) && *value <= static_cast<double>(high)) ||
      *value != std::floor(*value))
    Refuse(option + " needs a whole number from " + std::to_string(low) + " to " +
           std::to_string(high) + ", not '" + text + "'");
  return static_cast<long long>(*value);
}

// A sweep end, checked as an ESTP frequency is.
double SweepFrequency(const std::string& option, const std::string& text) {
  // !(x > 0) rather than x <= 0, so that a NaN is refused as well; the other helpers use the same
  // form.
  auto value = ParseNumber(text);
  if (!value || !(*value > 0))
    Refuse(option + " needs a frequency in Hz greater than 0, not '" + text + "'");
  // A second check with its own message: the text was a proper frequency, only not one the solver
  // covers.
  if (!InSolvableRange(*value))
    Refuse(option + " " + text + " Hz lies outside " + SolvableRangeText());
  return *value;
}

// How a value of each unit may be written, for the message that refuses one.
const char* ValueExamples(Unit unit) {
  // No default label, so a compiler that checks switches can point out a new unit that has no case
  // here.
  switch (unit) {
    case Unit::kOhm:
      return "600, 4k7 or 1MEG";
    case Unit::kFarad:
      return "5p, 4.7n or 2.2u";
    case Unit::kHertz:
      return "10MEG, 1e7 or 10MEGHz";
    // The examples are in V/us, the unit the user writes; the --slew row multiplies by 1e6, so 13
    // is kept as 1.3e7 V/s.
    case Unit::kVoltPerMicrosecond:
      return "0.5, 13 or 20V/us";
    case Unit::kNone:
      break;
  }
  return "1k";
}

// A value as a circuit file writes it: a number with a suffix such as k,
// MEG, n or p (M is milli here too) and an optional unit. One that reads but
// is unlikely is kept, with a warning.
double Value(Options& options, const std::string& option, const std::string& text, Unit unit,
             ValueUse use) {
  // Only what cannot be read or is not above 0 is refused here. With M as milli, 10M reads as
  // 0.01, which passes, and judging whether that is plausible is left to UnlikelyValueWarning.
  auto value = ParsePartValue(text, unit);
  if (!value || !(*value > 0))
    Refuse(option + " needs a value above 0, such as " + ValueExamples(unit) + ", not '" + text +
           "'");
  // The option's name goes in front of the text, so the warning shows where the value came from.
  // Options is passed in only to collect these warnings; the caller stores the value itself.
  if (auto warning = UnlikelyValueWarning(option + " " + text, text, *value, unit, use))
    options.warnings.push_back(*warning);
  return *value;
}

// A tolerance in per cent, 0 to 50, as a fraction: a number in the file's
// value syntax, a % after it if the user likes.
double Tolerance(const std::string& option, const std::string& text) {
  std::string_view number = Trim(text);
  // Trimming again after the cut lets "5 %" through as well as "5%"; both give 5, returned as
  // 0.05.
  if (!number.empty() && number.back() == '%') number = Trim(number.substr(0, number.size() - 1));
  auto value = ParsePartValue(number, Unit::kNone);
  // The limits are in per cent, so this test has to come before the division. 0 is a valid
  // tolerance: it stands for exact parts.
  if (!value || !(*value >= 0 && *value <= 50))
    Refuse(option + " needs a tolerance in per cent from 0 to 50, not '" + text + "'");
  return *value / 100;
}

// A plain number above 0: decibels, a percentage.
double PositiveQuantity(const std::string& option, const std::string& text) {
  auto value = ParseNumber(text);
  // The comparison already refuses a NaN; isfinite is there for infinity, which is greater than 0.
  if (!value || !(*value > 0) || !std::isfinite(*value))
    Refuse(option + " needs a number greater than 0, not '" + text + "'");
  return *value;
}

// A value as a circuit file writes it, above 0, in the unit given (and
// without one, its base unit).
double PositiveValue(const std::string& option, const std::string& text, Unit unit,
                     const char* what) {
  // Unlike Value, this gives no warning for an unlikely value. `what` is the noun for the message,
  // such as "a slew rate in V/us".
  auto value = ParsePartValue(text, unit);
  if (!value || !(*value > 0))
    Refuse(option + " needs " + what +
           " above 0 (a number with an optional suffix such as n, p, "
           "k or MEG), not '" +
           text + "'");
  return *value;
}

// Decibels of 0 or more in the file's value syntax, a dB after them if the
// user likes.
double NoiseMargin(const std::string& option, const std::string& text) {
  std::string_view number = Trim(text);
  // The length is tested first because substr throws when its start lies past the end, and size()
  // - 2 would wrap around for a shorter text. "1 dB" leaves "1" after the second Trim.
  if (number.size() >= 2 && (number.substr(number.size() - 2) == "dB" ||
                             number.substr(number.size() - 2) == "db"))
    number = Trim(number.substr(0, number.size() - 2));
  auto value = ParsePartValue(number, Unit::kNone);
  // 0 is allowed, unlike in PositiveQuantity: it means the noise may not rise at all.
  if (!value || !std::isfinite(*value) || !(*value >= 0))
    Refuse(option + " needs decibels of 0 or more (how far the noise may rise), not '" + text +
           "'");
  return *value;
}

// "F1:F2", two frequencies in the file's value syntax, the lower first.
void NoiseBand(Options& options, const std::string& option, const std::string& text) {
  // Exactly one colon: "20:20k" is a band, while "20" and "20:20k:1" are refused.
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos)
    Refuse(option + " needs a band F1:F2 in Hz (for example 20:20k), not '" + text + "'");
  const char* what = "a frequency in Hz";
  const double low = PositiveValue(option, text.substr(0, colon), Unit::kHertz, what);
  const double high = PositiveValue(option, text.substr(colon + 1), Unit::kHertz, what);
  // ShortText names the end that is out of range, since the option's text holds both.
  for (double hz : {low, high})
    if (!InSolvableRange(hz))
      Refuse(option + " " + text + ": " + ShortText(hz) + " Hz lies outside " +
             SolvableRangeText());
  // Equal ends are refused too, as a band of no width.
  if (!(low < high))
    Refuse(option + " " + text + ": the band's lower end must lie below its upper");
  // Both ends are stored together and only after the checks, so the pair in Options is in order.
  options.noise_low_hz = low;
  options.noise_high_hz = high;
}

// An output file's name; "-" is standard output. An empty name would be
// no output at all, silently.
const std::string& OutputName(const std::string& option, const std::string& text) {
  // CheckTogether reads an empty optimize or spice as an option not given, so an empty name must
  // not get that far. The reference returned is to the caller's text, which for --opt=value is a
  // temporary, so a rule has to copy it at once.
  if (text.empty()) Refuse(option + " needs a file name (- for standard output), not an empty one");
  return text;
}

// One option: what it is called, whether a value comes with it, and what
// it sets. A new option is one more row in kRules.
struct Rule {
  // Views a string literal, which lives as long as the program; Parser relies on that when it
  // keeps these views in given_.
  std::string_view name;
  bool takes_value;
  // A plain function pointer, so the lambdas in kRules cannot capture anything: they reach the
  // state through their arguments. The name is passed along for messages, and the value is empty
  // for an option that takes none.
  void (*apply)(Options& options, const std::string& name, const std::string& value);
};

// The order of the rows does not matter, because FindRule compares whole names: --gbw does not
// catch --gbw-need. The lists further down and the checks in CheckTogether and CheckPlan repeat
// these names as text, so a renamed row must be renamed there too, and a new one may need an
// entry.
constexpr Rule kRules[] = {
    {"--help", false, [](Options& o, const std::string&, const std::string&) { o.help = true; }},
    {"--version", false,
     [](Options& o, const std::string&, const std::string&) { o.version = true; }},
    {"--json", false, [](Options& o, const std::string&, const std::string&) { o.json = true; }},
    {"--check", false, [](Options& o, const std::string&, const std::string&) { o.check = true; }},
    {"--trials", true,
     [](Options& o, const std::string& n, const std::string& v) {
       // The upper limit also keeps the cast to int from overflowing.
       o.trials = static_cast<int>(WholeNumber(n, v, 0, 100000000));
     }},
    {"--threads", true,
     [](Options& o, const std::string& n, const std::string& v) {
       o.threads = static_cast<int>(WholeNumber(n, v, 1, 1024));
     }},
    {"--spread-trials", true,
     [](Options& o, const std::string& n, const std::string& v) {
       o.spread_trials = static_cast<int>(WholeNumber(n, v, 0, 10000000));
     }},
    {"--seed", true,
     [](Options& o, const std::string& n, const std::string& v) {
       // The limit is 2^53, up to which a double holds each whole number exactly; above it
       // neighbouring seeds would fall together on the way through WholeNumber.
       o.seed = static_cast<std::uint64_t>(WholeNumber(n, v, 0, 9007199254740992LL));
     }},
    {"--vary", true,
     [](Options& o, const std::string&, const std::string& v) {
       // Both words assign, so a later --vary all undoes an earlier --vary resistors.
       if (v == "all")
         o.resistors_only = false;
       else if (v == "resistors")
         o.resistors_only = true;
       else
         Refuse("--vary takes all or resistors, not '" + v + "'");
     }},
    {"--res-tolerance", true,
     [](Options& o, const std::string& n, const std::string& v) {
       o.resistor_tolerance = Tolerance(n, v);
     }},
    {"--cap-tolerance", true,
     [](Options& o, const std::string& n, const std::string& v) {
       o.capacitor_tolerance = Tolerance(n, v);
     }},
    {"--distribution", true,
     [](Options& o, const std::string&, const std::string& v) {
       if (v == "uniform")
         o.normal = false;
       else if (v == "normal")
         o.normal = true;
       else
         Refuse("--distribution takes uniform or normal, not '" + v + "'");
     }},
    {"--mask", true,
     [](Options& o, const std::string& n, const std::string& v) {
       // The option's name goes along because --mask and --plan share this parser and its errors
       // start with the name.
       o.mask = ParseMaskWords(n, v);
     }},
    {"--plan", true,
     [](Options& o, const std::string& n, const std::string& v) {
       o.plan = ParseMaskWords(n, v);
     }},
    {"--solve", true,
     [](Options& o, const std::string&, const std::string& v) {
       // The user's words differ from the enumerators: stages selects kSections.
       if (v == "stages")
         o.mode = SolveMode::kSections;
       else if (v == "whole")
         o.mode = SolveMode::kWhole;
       else
         Refuse("--solve takes stages or whole, not '" + v + "'");
     }},
    {"--from", true,
     [](Options& o, const std::string& n, const std::string& v) {
       o.sweep.from = SweepFrequency(n, v);
     }},
    {"--to", true,
     [](Options& o, const std::string& n, const std::string& v) {
       o.sweep.to = SweepFrequency(n, v);
     }},
    {"--points", true,
     [](Options& o, const std::string& n, const std::string& v) {
       // The limits are the shared constants of the sweep, so the option cannot ask for a count
       // outside them.
       o.sweep.points = static_cast<int>(WholeNumber(n, v, kFewestSweepPoints, kMostSweepPoints));
     }},
    {"--gbw", true,
     [](Options& o, const std::string& n, const std::string& v) {
       // kOther marks a value that is not a filter's own part; the --r-min to --c-max rows pass
       // kFilterPart, so that the warning can judge the two differently.
       o.gbw = Value(o, n, v, Unit::kHertz, ValueUse::kOther);
     }},
    {"--cin", true,
     [](Options& o, const std::string& n, const std::string& v) {
       o.cin = Value(o, n, v, Unit::kFarad, ValueUse::kOther);
     }},
    {"--source-ohms", true,
     [](Options& o, const std::string& n, const std::string& v) {
       o.source_ohms = Value(o, n, v, Unit::kOhm, ValueUse::kOther);
     }},
    {"--load-ohms", true,
     [](Options& o, const std::string& n, const std::string& v) {
       o.load_ohms = Value(o, n, v, Unit::kOhm, ValueUse::kOther);
     }},
    {"--temperature", true,
     [](Options& o, const std::string& n, const std::string& v) {
       o.temperature_k = PositiveValue(n, v, Unit::kNone, "a temperature in kelvin");
     }},
    {"--en", true,
     [](Options& o, const std::string& n, const std::string& v) {
       o.en = PositiveValue(n, v, Unit::kNone, "a voltage noise in V/sqrt(Hz)");
     }},
    {"--in", true,
     [](Options& o, const std::string& n, const std::string& v) {
       o.in = PositiveValue(n, v, Unit::kNone, "a current noise in A/sqrt(Hz)");
     }},
    {"--noise-band", true,
     [](Options& o, const std::string& n, const std::string& v) { NoiseBand(o, n, v); }},
    {"--signal", true,
     [](Options& o, const std::string& n, const std::string& v) {
       o.signal_v = PositiveValue(n, v, Unit::kNone, "the input sine's RMS in volts");
     }},
    {"--rails", true,
     [](Options& o, const std::string& n, const std::string& v) {
       o.rails_v = PositiveValue(n, v, Unit::kNone, "the op-amps' rails each side in volts");
       // Tested on the number read, not on the text, so 1k passes as 1000 and 1001 does not. The
       // value is already stored by then, but the throw discards the Options with it.
       if (o.rails_v > 1000)
         Refuse(n + " is the op-amps' rails each side in volts, at most 1000, not '" + v + "'");
     }},
    {"--slew", true,
     [](Options& o, const std::string& n, const std::string& v) {
       // V/us, as data sheets give it.
       o.slew_v_per_s = PositiveValue(n, v, Unit::kVoltPerMicrosecond, "a slew rate in V/us") * 1e6;
     }},
    {"--rout", true,
     [](Options& o, const std::string& n, const std::string& v) {
       o.rout = Value(o, n, v, Unit::kOhm, ValueUse::kOther);
     }},
    {"--csv", true,
     [](Options& o, const std::string& n, const std::string& v) { o.csv = OutputName(n, v); }},
    {"--svg", true,
     [](Options& o, const std::string& n, const std::string& v) { o.svg = OutputName(n, v); }},
    {"--spice", true,
     [](Options& o, const std::string& n, const std::string& v) { o.spice = OutputName(n, v); }},
    {"--schematic", true,
     [](Options& o, const std::string& n, const std::string& v) { o.schematic = OutputName(n, v); }},
    {"--html", true,
     [](Options& o, const std::string& n, const std::string& v) { o.html = OutputName(n, v); }},
    {"--gbw-need", false,
     [](Options& o, const std::string&, const std::string&) { o.gbw_need = true; }},
    {"--percentiles", false,
     [](Options& o, const std::string&, const std::string&) { o.percentiles = true; }},
    {"--sensitivity", false,
     [](Options& o, const std::string&, const std::string&) { o.sensitivity = true; }},
    {"--gbw-error", true,
     [](Options& o, const std::string& n, const std::string& v) {
       o.gbw_error_db = PositiveQuantity(n, v);
     }},
    {"--optimize", true,
     [](Options& o, const std::string& n, const std::string& v) { o.optimize = OutputName(n, v); }},
    {"--bom", true,
     [](Options& o, const std::string& n, const std::string& v) { o.bom = OutputName(n, v); }},
    {"--spice-opamp", true,
     [](Options& o, const std::string& n, const std::string& v) {
       // Only an empty text is refused here, as CheckTogether would take it for an option not
       // given. Splitting LIB:NAME and reading the library is the work of FindMakerOpAmp.
       if (v.empty()) Refuse(n + " needs LIB:NAME, a SPICE library and a subcircuit in it");
       o.spice_opamp = v;
     }},
    {"--keep-capacitors", false,
     [](Options& o, const std::string&, const std::string&) { o.keep_capacitors = true; }},
    {"--stage-error", true,
     [](Options& o, const std::string& n, const std::string& v) {
       // Kept as a fraction, so the limit below is 0.5: 49 is stored as 0.49 and passes, 50 is
       // refused.
       o.stage_error = PositiveQuantity(n, v) / 100;
       if (o.stage_error >= 0.5) Refuse("--stage-error is a percentage below 50");
     }},
    {"--bias-balance", true,
     [](Options& o, const std::string& n, const std::string& v) {
       auto factor = ParsePartValue(v, Unit::kNone);
       // 0 is let through as the switch for no limit, while the values between 0 and 1 are
       // refused: a factor of 0.5 would be neither a limit nor the lack of one.
       if (!factor || !std::isfinite(*factor) || !(*factor == 0 || *factor >= 1))
         Refuse(n + " needs a factor of 1 or more (0: no limit), not '" + v + "'");
       o.bias_balance = *factor;
     }},
    {"--noise-margin", true,
     [](Options& o, const std::string& n, const std::string& v) {
       o.noise_margin_db = NoiseMargin(n, v);
     }},
    {"--r-min", true,
     [](Options& o, const std::string& n, const std::string& v) {
       o.ranges.r_low = Value(o, n, v, Unit::kOhm, ValueUse::kFilterPart);
     }},
    {"--r-max", true,
     [](Options& o, const std::string& n,
        const std::string&
            v) { o.ranges.r_high = Value(o, n, v, Unit::kOhm, ValueUse::kFilterPart); }},
    {"--c-min", true,
     [](Options& o, const std::string& n,
        const std::string&
            v) { o.ranges.c_low = Value(o, n, v, Unit::kFarad, ValueUse::kFilterPart); }},
    {"--c-max", true,
     [](Options& o, const std::string& n,
        const std::string&
            v) { o.ranges.c_high = Value(o, n, v, Unit::kFarad, ValueUse::kFilterPart); }},
};

// The options that study the file read, which --optimize does not: each
// would be taken and then ignored.
constexpr std::string_view kStudiesOfTheFile[] = {
    "--csv",         "--svg",           "--from",          "--to",
    "--points",      "--check",         "--gbw-need",      "--gbw-error",
    "--percentiles", "--sensitivity",   "--spread-trials", "--signal",
    "--rails",       "--slew",          "--schematic",     "--html"};

// The options that shape the choice of --optimize, and nothing else.
constexpr std::string_view kChoicesOfParts[] = {
    "--bom",   "--keep-capacitors", "--stage-error", "--bias-balance",
    "--r-min", "--r-max",           "--c-min",       "--c-max", "--noise-margin"};

// What the options ask of each other; `given` names every option on the
// command line.
void CheckTogether(const Options& options, const std::set<std::string_view>& given) {
  // Tests the names in `given`, not the values: an option set to its own default leaves no trace
  // in Options, yet it would be ignored just the same.
  if (options.optimize.empty())
    for (std::string_view choice : kChoicesOfParts)
      if (given.count(choice))
        Refuse(std::string(choice) + " goes with --optimize OUT.CKT, which chooses the parts");
  // Options missing from the list, such as --trials, --seed, --mask and --json, may go with
  // --optimize.
  if (!options.optimize.empty())
    for (std::string_view study : kStudiesOfTheFile)
      if (given.count(study))
        Refuse("--optimize does not study the file as the report does, so " + std::string(study) +
               " would be ignored: run it on the file --optimize writes");
  // gbw_need is a plain flag and can be read from options, but whether --gbw-error was typed shows
  // only in `given`.
  if (given.count("--gbw-error") && !options.gbw_need)
    Refuse("--gbw-error goes with --gbw-need, the search it bounds");
  if (!options.spice_opamp.empty() && options.spice.empty())
    Refuse("--spice-opamp goes with --spice FILE, the netlist it puts the op-amp in");
  // The rails are also the maker's op-amp's supplies in the netlist.
  if (options.slew_v_per_s > 0 && !(options.signal_v > 0))
    Refuse("--slew judges a signal: give its RMS at the input with --signal V");
  // PositiveValue returns nothing at or below 0, so > 0 tells that --rails or --signal was given.
  // Either --signal or --spice-opamp is enough to give the rails a use.
  if (options.rails_v > 0 && !(options.signal_v > 0) && options.spice_opamp.empty())
    Refuse("--rails judges a signal (give its RMS at the input with --signal V) or gives the "
           "--spice-opamp op-amp its supplies");
  // >= 0, not > 0: --cap-tolerance 0 is a setting as well and clashes with --vary resistors just
  // like 5 does.
  if (options.resistors_only && options.capacitor_tolerance >= 0)
    Refuse("--vary resistors holds the capacitors at their values: it does not go with "
           "--cap-tolerance");
  // Compared only now, because one end may come from the command line and the other be the
  // default. With the 100k that the help gives as the upper default, --r-min 200k alone is refused
  // here. Equal ends are refused as well.
  const PartRanges& ranges = options.ranges;
  if (ranges.r_low >= ranges.r_high) Refuse("--r-min must lie below --r-max");
  if (ranges.c_low >= ranges.c_high) Refuse("--c-min must lie below --c-max");
}

// The pointer leads into the static table, so it stays valid; null means there is no such option.
const Rule* FindRule(std::string_view name) {
  for (const Rule& rule : kRules)
    if (rule.name == name) return &rule;
  return nullptr;
}

// Reads the options and the one circuit file in any order: "--opt value" or
// "--opt=value", "-h" for --help, "-" for standard input, and after "--"
// only the circuit file, whatever it starts with.
class Parser {
 public:
  // Keeps a reference, not a copy, so the vector must outlive the Parser.
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  Options Parse() {
    bool options_end = false;
    // The loop has no step of its own: next_ moves past the argument here, and TakeOption moves it
    // once more when the value is a separate argument.
    for (next_ = 0; next_ < arguments_.size();) {
      const std::string& argument = arguments_[next_++];
      // The order of the tests matters. options_end comes first, so after "--" even "--json" is a
      // file name; "-" is singled out before the dash test, being standard input. An empty
      // argument goes to TakeInput for a message of its own.
      if (options_end || argument == "-" || argument.empty() || argument[0] != '-')
        TakeInput(argument);
      else if (argument == "--")
        options_end = true;
      else if (argument == "-h")
        options_.help = true;
      else if (argument.rfind("--", 0) == 0)
        TakeOption(argument);
      else
        Refuse("unknown option " + argument);
    }
    // Before the other checks, so that an option typed beside --plan is refused for that reason
    // and not for lacking some partner.
    if (options_.plan) CheckPlan();
    // Help, version and a plan are answered without a circuit, so only the other runs need a file.
    if (!input_seen_ && !options_.help && !options_.version && !options_.plan)
      Refuse("no circuit file named (use - for standard input)");
    // Has to wait for the whole command line: "--gbw-error 0.2 --gbw-need" is valid although the
    // partner comes second.
    CheckTogether(options_, given_);
    return options_;
  }

 private:
  // --plan answers from the mask alone: a file or an option that studies
  // one would be taken and ignored.
  void CheckPlan() const {
    if (input_seen_)
      Refuse("--plan needs no circuit file: it plans the design morvane is to write (not " +
             options_.input + ")");
    for (std::string_view name : given_)
      if (name != "--plan" && name != "--json")
        Refuse("--plan goes with --json only, not " + std::string(name));
  }

  void TakeInput(const std::string& argument) {
    if (argument.empty()) Refuse("an empty circuit file name (use - for standard input)");
    // Also refuses the same name given twice; the flag records that a file was taken, whatever its
    // name.
    if (input_seen_) Refuse("more than one circuit file: " + options_.input + " and " + argument);
    options_.input = argument;
    input_seen_ = true;
  }

  void TakeOption(const std::string& argument) {
    // The first = ends the name, so a value may hold more of them: "--mask=fp=800 ap=0.5" gives
    // --mask and "fp=800 ap=0.5". Without one, equals is npos and substr takes the whole argument.
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const Rule* rule = FindRule(name);
    if (!rule) Refuse("unknown option " + name);
    // Stores the table's view, not `name`, a local string that is gone when this returns. A
    // repeated option is not refused: the set keeps one entry, and the later value replaces the
    // earlier.
    given_.insert(rule->name);
    if (!rule->takes_value) {
      // Refused even when nothing follows the =, as in "--json=".
      if (equals != std::string::npos)
        Refuse(name + " takes no value, not '" + argument.substr(equals + 1) + "'");
      return rule->apply(options_, name, "");
    }
    // After an = the text is taken as it is, even if empty or starting with --; judging it is up
    // to the rule.
    if (equals != std::string::npos)
      return rule->apply(options_, name, argument.substr(equals + 1));
    // next_ already points past the option, so at the end of the list there is nothing left to be
    // its value.
    if (next_ >= arguments_.size()) Refuse(name + " needs a value");
    // "--csv --json" is a forgotten value far more often than a file named
    // "--json"; such a name can still be given as --csv=--json.
    const std::string& value = arguments_[next_];
    // Two dashes only: a single "-" must pass, as it names standard output in --csv -, and "-5"
    // goes on to the rule, which refuses it with a message about the number.
    if (value.rfind("--", 0) == 0)
      Refuse(name + " needs a value, not the option " + value + " (write " + name + "=" + value +
             " for a value of that name)");
    // Steps over the value; otherwise Parse would take it for the circuit file.
    ++next_;
    rule->apply(options_, name, value);
  }

  const std::vector<std::string>& arguments_;
  // Index of the first argument not yet read, shared by Parse and TakeOption.
  std::size_t next_ = 0;
  Options options_;
  // The options seen, under their names in kRules. -h is handled in Parse and is not entered.
  std::set<std::string_view> given_;
  bool input_seen_ = false;
};

}  // namespace

// The Parser is a temporary that lasts to the end of this statement, well within the life of
// `arguments`, which it refers to.
Options ParseOptions(const std::vector<std::string>& arguments) {
  return Parser(arguments).Parse();
}

const char* HelpText() {
  // A raw string, printed as it stands: line breaks and quotes need no escapes, but a closing
  // parenthesis directly before a double quote would end it. The options and defaults in it are
  // typed by hand, so a change to kRules or to a default has to be repeated here.
  return R"(Usage: morvane-sim FILE [options]   (FILE - is standard input; report to stdout)
Sweeps every block of a MORVANE circuit file, measures each stage, runs STAT.
  --trials N, --seed S  Monte Carlo trials (10000) and their seed (20240601)
  --vary all|resistors  the parts drawn in the trials (default all tagged)
  --res-tolerance P, --cap-tolerance P  resistors, capacitors bought at P %
    over the tags; --distribution uniform|normal (normal: sigma P/3, cut at P)
  --mask "fp=HZ ap=DB fs=HZ as=DB [gain=DB]"  each block and its yield judged
  --plan "fp=... as=..."  (no FILE) the Butterworth order and Fc for a mask
  --from HZ, --to HZ, --points N  the sweep instead of the file's ESTP range
  --csv F, --svg F, --schematic F, --html F, --spice F  sweep, plot, circuit,
    one page, netlist; its op-amps --spice-opamp LIB:NAME (+in -in V+ V- out)
  --spread-trials N   trials for the plotted spread and --percentiles (1000)
  --percentiles, --sensitivity  the spread's percentiles; f0, Q, gain per part
  --json, --check     the report as JSON; exit status 1 when the check fails
  --solve stages|whole  stage by stage where op-amp outputs allow, or whole
  --threads N         threads (default: the cores, at most 8); same report
  --gbw HZ, --cin F, --rout R  op-amps' pole, input C, output R (where R2=0)
  --source-ohms R, --load-ohms R  the source and load around each block
  --gbw-need, --gbw-error DB  the GBW each stage needs (within 0.1 dB)
  --en V, --in A      op-amp noise per sqrt(Hz), for OPA lines without EN=, IN=
  --temperature K, --noise-band F1:F2  resistor noise at K (300); RMS band Hz
  --signal V, --rails V, --slew V/us  input RMS; swing each side; slew rate
  --optimize OUT.CKT  standard parts re-chosen where the STAT yield (--mask:
    the mask's) gains beyond chance or they repair unfaithful ones; --bom F.csv,
    --keep-capacitors, --stage-error P, --bias-balance F (1.5), --r-min R,
    --r-max R (1k to 100k), --c-min C, --c-max C (100p to 1u), --noise-margin DB
    (1: how far the RMS output noise may rise above the file's parts')
  -h, --help, --version; R, C and HZ as in the file: 4k7, 5p, 10MEG (M is milli)
--opt=value works too; -- ends the options; an output FILE - is stdout.
Exit status: 0 done, 1 the STAT check failed (--check), 2 bad input, options
or output file. Circuit model: man morvane-sim
)";
}

}  // namespace morvane::sim
