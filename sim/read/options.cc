#include "sim/read/options.h"

#include <climits>
#include <cmath>

#include "sim/read/errors.h"
#include "sim/read/text_util.h"

namespace morvane::sim {
namespace {

[[noreturn]] void Refuse(const std::string& message) { throw OptionsError(message); }

long long WholeNumber(const std::string& option, const std::string& text, long long low, long long high) {
  auto value = ParseNumber(text);
  if (!value || *value != static_cast<double>(static_cast<long long>(*value)) || *value < static_cast<double>(low) ||
      *value > static_cast<double>(high))
    Refuse(option + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
           ", not '" + text + "'");
  return static_cast<long long>(*value);
}

// A part value: a number with an optional p, n, u, k or M after it.
double PartValue(const std::string& option, const std::string& text) {
  static const std::pair<char, double> scales[] = {{'p', 1e-12}, {'n', 1e-9}, {'u', 1e-6}, {'k', 1e3}, {'M', 1e6}};
  double scale = 1;
  std::string digits = text;
  for (const auto& [letter, factor] : scales)
    if (!digits.empty() && digits.back() == letter) {
      scale = factor;
      digits.pop_back();
      break;
    }
  auto value = ParseNumber(digits);
  if (!value || !(*value > 0)) Refuse(option + " needs a value above 0 (p, n, u, k, M allowed), not '" + text + "'");
  return *value * scale;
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
      if (how == "stages") options.mode = SolveMode::kSections;
      else if (how == "whole") options.mode = SolveMode::kWhole;
      else Refuse("--solve takes stages or whole, not '" + how + "'");
    } else if (argument == "--gbw") options.gbw = PositiveQuantity(argument, value());
    else if (argument == "--cin") options.cin = PositiveQuantity(argument, value());
    else if (argument == "--source-ohms") options.source_ohms = PositiveQuantity(argument, value());
    else if (argument == "--load-ohms") options.load_ohms = PositiveQuantity(argument, value());
    else if (argument == "--gbw-need") options.gbw_need = true;
    else if (argument == "--percentiles") options.percentiles = true;
    else if (argument == "--sensitivity") options.sensitivity = true;
    else if (argument == "--gbw-error") options.gbw_error_db = PositiveQuantity(argument, value());
    else if (argument == "--csv") options.csv = value();
    else if (argument == "--svg") options.svg = value();
    else if (argument == "--spice") options.spice = value();
    else if (argument == "--optimize") options.optimize = value();
    else if (argument == "--bom") options.bom = value();
    else if (argument == "--keep-capacitors") options.keep_capacitors = true;
    else if (argument == "--stage-error") {
      options.stage_error = PositiveQuantity(argument, value()) / 100;
      if (options.stage_error >= 0.5) Refuse("--stage-error is a percentage below 50");
    }
    else if (argument == "--r-min") options.r_min = PartValue(argument, value());
    else if (argument == "--r-max") options.r_max = PartValue(argument, value());
    else if (argument == "--c-min") options.c_min = PartValue(argument, value());
    else if (argument == "--c-max") options.c_max = PartValue(argument, value());
    else if (argument.size() > 1 && argument[0] == '-') Refuse("unknown option " + argument);
    else {
      if (input_seen) Refuse("more than one circuit file: " + options.input + " and " + argument);
      options.input = argument;
      input_seen = true;
    }
  }
  if (!input_seen && !options.help && !options.version) Refuse("no circuit file named (use - for standard input)");
  if (options.optimize.empty() && (!options.bom.empty() || options.keep_capacitors || options.stage_error > 0))
    Refuse("--bom, --keep-capacitors and --stage-error go with --optimize OUT.CKT");
  if (!options.optimize.empty() && (!options.csv.empty() || !options.svg.empty()))
    Refuse("--csv and --svg study a file: run them on the file --optimize writes");
  if (options.r_min >= options.r_max) Refuse("--r-min must lie below --r-max");
  if (options.c_min >= options.c_max) Refuse("--c-min must lie below --c-max");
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
  --spread-trials N   trials for the plotted spread and --percentiles (default 1000)
  --sensitivity       each stage's f0, Q and gain against each of its parts
  --percentiles       1st, 50th and 99th percentiles of the STAT gain, the -3 dB
                      frequency and the pass-band peaking over those trials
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
  --gbw-need          find by simulation the GBW each stage and block needs
  --gbw-error DB      the error that GBW may cause over the sweep (default 0.1)
  --check             exit status 1 when the nominal STAT check fails
  --optimize OUT.CKT  choose new standard parts for every tagged block (E24 for
                      5 %, E96 for 1 %, capacitors from E12) for the best yield
                      of the STAT window, each stage keeping the exact block's
                      f0, Q and gain; write them to OUT.CKT and report the change
  --keep-capacitors   with --optimize: keep the file's capacitors
  --stage-error P     with --optimize: how far in percent each stage's f0, Q
                      and gain may stray (default: the parts' tolerance, 5 or
                      1); the gain over the sweep within 20 log10(1 + P/100) dB
  --r-min R, --r-max R  resistor range for --optimize (default 1k to 1M)
  --c-min C, --c-max C  capacitor range for --optimize (default 100p to 1u)
  --bom FILE.csv      with --optimize: the parts list of every block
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
output over stage input); the GBW rule of thumb is 100 x Q x f0 x gain, while
--gbw-need finds by simulation what each stage and block needs.

Exit status: 0 done, 1 STAT check failed (with --check), 2 bad input, bad
options, an output file that cannot be written, or (--optimize) a stage with
no faithful choice of standard values in range.
)";
}

}  // namespace morvane::sim
