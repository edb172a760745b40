#include "sim/read/options.h"

#include <climits>
#include <cmath>

#include "sim/read/input_error.h"
#include "sim/read/text_util.h"

namespace morvane::sim {
namespace {

[[noreturn]] void Refuse(const std::string& message) {
  throw InputError("", 0, message + " (see morvane-sim --help)");
}

long long WholeNumber(const std::string& option, const std::string& text, long long low, long long high) {
  auto value = ParseNumber(text);
  if (!value || *value != static_cast<double>(static_cast<long long>(*value)) || *value < static_cast<double>(low) ||
      *value > static_cast<double>(high))
    Refuse(option + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
           ", not '" + text + "'");
  return static_cast<long long>(*value);
}

// A physical quantity above 0, as a part value is written (1e6, 4.7e-12).
double PositiveQuantity(const std::string& option, const std::string& text) {
  auto value = ParseNumber(text);
  if (!value || !(*value > 0) || !std::isfinite(*value))
    Refuse(option + " needs a number greater than 0, not '" + text + "'");
  return *value;
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& arguments) {
  Options options;
  bool input_seen = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) Refuse(argument + " needs a value");
      return arguments[++i];
    };
    if (argument == "--help" || argument == "-h") options.help = true;
    else if (argument == "--version") options.version = true;
    else if (argument == "--json") options.json = true;
    else if (argument == "--check") options.check = true;
    else if (argument == "--trials") options.trials = static_cast<int>(WholeNumber(argument, value(), 0, 100000000));
    else if (argument == "--threads") options.threads = static_cast<int>(WholeNumber(argument, value(), 1, 1024));
    else if (argument == "--spread-trials")
      options.spread_trials = static_cast<int>(WholeNumber(argument, value(), 0, 10000000));
    else if (argument == "--seed")
      options.seed = static_cast<std::uint64_t>(WholeNumber(argument, value(), 0, 9007199254740992LL));
    else if (argument == "--vary") {
      const std::string& what = value();
      if (what == "all") options.resistors_only = false;
      else if (what == "resistors") options.resistors_only = true;
      else Refuse("--vary takes all or resistors, not '" + what + "'");
    } else if (argument == "--solve") {
      const std::string& how = value();
      if (how == "stages") options.mode = SolveMode::Sections;
      else if (how == "whole") options.mode = SolveMode::Whole;
      else Refuse("--solve takes stages or whole, not '" + how + "'");
    } else if (argument == "--gbw") options.gbw = PositiveQuantity(argument, value());
    else if (argument == "--cin") options.cin = PositiveQuantity(argument, value());
    else if (argument == "--source-ohms") options.source_ohms = PositiveQuantity(argument, value());
    else if (argument == "--load-ohms") options.load_ohms = PositiveQuantity(argument, value());
    else if (argument == "--csv") options.csv = value();
    else if (argument == "--svg") options.svg = value();
    else if (argument == "--spice") options.spice = value();
    else if (argument.size() > 1 && argument[0] == '-') Refuse("unknown option " + argument);
    else {
      if (input_seen) Refuse("more than one circuit file: " + options.input + " and " + argument);
      options.input = argument;
      input_seen = true;
    }
  }
  if (!input_seen && !options.help && !options.version) Refuse("no circuit file named (use - for standard input)");
  return options;
}

const char* HelpText() {
  return R"(Usage: morvane-sim FILE [options]
Reads a MORVANE circuit file (FILE, or - for standard input) and does what it
asks of a simulator: sweeps every block, measures every stage, and runs the
file's STAT check with a Monte Carlo yield.

Options:
  --trials N          Monte Carlo trials for the yield (default 10000)
  --seed S            seed of the trials (default 20240601; a run repeats exactly)
  --vary all|resistors  parts drawn in the trials (default all tagged parts)
  --csv FILE          the sweep: gain (dB) and phase (degrees) of each block and
                      of the ideal curve, group delay of the exact block
  --json              the whole report as one JSON object on standard output
  --svg FILE          a gain plot with the STAT window and the Monte Carlo spread
  --spread-trials N   trials for the plotted spread (default 1000)
  --spice FILE        the circuits as an ngspice netlist with the sweep as .ac
  --solve stages|whole  solve stage by stage where ideal op-amp outputs allow
                      (default), or every block as one system
  --threads N         threads for the blocks and the yield (default: the cores,
                      at most 8); the report is the same for any number
  --gbw HZ            single-pole op-amps of this gain-bandwidth, where the
                      file's OPA line has no GBW=
  --cin F             op-amp input capacitance, each input to ground (no CIN=)
  --source-ohms R     source resistance in series with the 1 V input
  --load-ohms R       load from each block's output to ground
  --check             exit status 1 when the nominal STAT check fails
  --help, --version

Circuit model:
  An ideal 1 V source drives the block's input node against ground (node 0);
  the output node is unloaded; gain = V(out) / V(in). OPA inv out noninv is a
  voltage-controlled voltage source of gain A from the non-inverting to the
  inverting input, with input resistance R1 across the inputs and output
  resistance R2 in series with its output (0 means absent or ideal). SHO is a
  short. Modified nodal analysis in complex arithmetic; where an op-amp output
  without output resistance separates the stages, each stage is its own small
  system (dense LU with row scaling and partial pivoting, refined against a
  long-double residual).

Stage figures: f0, Q and gain of each stage's own transfer function (stage
output over stage input); the op-amp gain-bandwidth a stage needs is taken as
100 x Q x f0 x gain.

Exit status: 0 done, 1 STAT check failed (with --check), 2 bad input, bad
options, or an output file that cannot be written.
)";
}

}  // namespace morvane::sim
