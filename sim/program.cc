#include "sim/program.h"

#include <cstdint>
#include <iostream>
#include <optional>

#include "platform/program_version.h"
#include "sim/choose/filter_plan.h"
#include "sim/choose/optimize.h"
#include "sim/read/circuit_reader.h"
#include "sim/read/errors.h"
#include "sim/read/file_io.h"
#include "sim/read/opamp_library.h"
#include "sim/read/options.h"
#include "sim/read/sweep_points.h"
#include "sim/report/csv_export.h"
#include "sim/report/html_page.h"
#include "sim/report/json_report.h"
#include "sim/report/optimize_report.h"
#include "sim/report/output_file.h"
#include "sim/report/plan_report.h"
#include "sim/report/schematic.h"
#include "sim/report/progress_line.h"
#include "sim/report/safe_text.h"
#include "sim/report/spice_export.h"
#include "sim/report/svg_plot.h"
#include "sim/report/text_report.h"
#include "sim/study/analysis.h"

namespace morvane::sim {
namespace {

constexpr const char* kProgram = kSimulatorName;

// A message on standard error, one line after the program's name. What it
// quotes of the file or the command line (an unknown line, a value, a name)
// cannot act on the terminal.
void Say(std::ostream& err, const std::string& message) {
  err << kProgram << ": " << PrintableLine(message) << "\n";
}

// What the command line says of the op-amps' noise, slew rate and output resistance.
OpAmpLimits OpAmpLimitsOf(const Options& options) {
  return {options.en, options.in, options.slew_v_per_s, options.rout};
}

// The circuit file, its warnings on `err` as they would be for a compiler.
CircuitFile ReadCircuitFile(const Options& options, std::ostream& err) {
  const std::string name = options.input == "-" ? "<stdin>" : options.input;
  CircuitFile file = ReadCircuit(ReadInput(options.input), name);
  for (const ReadWarning& warning : file.warnings)
    Say(err, file.name + ":" + std::to_string(warning.line) + ": warning: " + warning.message);
  ApplyOpAmpDefaults(file, options.gbw, options.cin);
  ApplyOpAmpLimits(file, OpAmpLimitsOf(options));
  ApplySweepRequest(options.sweep, file.sweep);
  return file;
}

// JSON on standard output must be all there is: a reader cannot tell where
// it would end and another output begin.
void RefuseOutputsAfterJson(const Options& options, const OutputFiles& outputs) {
  const std::string shared = outputs.OnStandardOutput();
  if (!options.json || shared.empty()) return;
  throw OptionsError("--json puts the report on standard output, where " + shared +
                     " - would follow it and the JSON would no longer parse: give " + shared +
                     " a file name (" + shared + " FILE, or " + shared +
                     " /dev/fd/3 3>FILE), or run it without --json");
}

// Every output, checked before any work is done.
OutputFiles PlanOutputs(const Options& options) {
  OutputFiles outputs(options.input);
  if (!options.csv.empty()) outputs.Add("--csv", options.csv);
  if (!options.svg.empty()) outputs.Add("--svg", options.svg);
  if (!options.spice.empty()) outputs.Add("--spice", options.spice);
  if (!options.schematic.empty()) outputs.Add("--schematic", options.schematic);
  if (!options.html.empty()) outputs.Add("--html", options.html);
  RefuseOutputsAfterJson(options, outputs);
  return outputs;
}

// The maker's op-amp for the netlist, its library checked before any work.
std::optional<MakerOpAmp> NetlistOpAmp(const Options& options) {
  if (options.spice_opamp.empty()) return std::nullopt;
  return FindMakerOpAmp(options.spice_opamp, options.rails_v > 0 ? options.rails_v : 15);
}

// What the study of a block takes from the command line, for the report and
// for --optimize alike: the check's trials, seed and varied parts, how the
// blocks are solved, on how many threads, and what surrounds them.
AnalysisOptions CheckOptions(const Options& options) {
  AnalysisOptions analysis;
  analysis.monte_carlo.trials = options.trials;
  analysis.monte_carlo.seed = options.seed;
  analysis.monte_carlo.resistors_only = options.resistors_only;
  analysis.monte_carlo.resistor_tolerance = options.resistor_tolerance;
  analysis.monte_carlo.capacitor_tolerance = options.capacitor_tolerance;
  analysis.monte_carlo.distribution =
      options.normal ? Distribution::kNormal : Distribution::kUniform;
  analysis.mode = options.mode;
  analysis.threads = options.threads;
  analysis.surroundings = {options.source_ohms, options.load_ohms};
  return analysis;
}

// The models, each block's study and the STAT check, with a progress line.
Analysis Study(const CircuitFile& file, const Options& options, bool plotted, std::ostream& err,
             std::chrono::milliseconds progress_delay) {
  AnalysisOptions analysis_options = CheckOptions(options);
  // And what only the report shows.
  analysis_options.plot = plotted;
  analysis_options.group_delay = !options.csv.empty();
  analysis_options.spread_trials = options.spread_trials;
  if (options.gbw_need) analysis_options.gbw_error_db = options.gbw_error_db;
  if (options.percentiles) analysis_options.percentile_trials = options.spread_trials;
  analysis_options.stage_sensitivity = options.sensitivity;
  analysis_options.mask = options.mask;
  analysis_options.temperature_k = options.temperature_k;
  analysis_options.noise_band = {options.noise_low_hz, options.noise_high_hz};
  analysis_options.signal_v = options.signal_v;
  analysis_options.rails_v = options.rails_v;
  ProgressLine progress(err, StandardErrorIsTerminal(), progress_delay, "Monte Carlo", "trials");
  return Analyze(file, analysis_options,
                 [&](std::int64_t done, std::int64_t total) { progress(done, total); });
}

// The netlist of the file as studied: its op-amps and surroundings as the
// command line sets them, its unstable blocks said so.
std::string NetlistOf(const CircuitFile& file, const Options& options,
                      const std::vector<std::string>& unstable, const SpiceExtras& extras) {
  const Surroundings surroundings{options.source_ohms, options.load_ohms};
  return SpiceNetlist(file, surroundings, unstable, options.temperature_k, extras);
}

// The outputs drawn from the file alone, made before any work so that a file
// they refuse (a stage the schematic cannot draw) costs nothing and writes
// nothing.
struct Drawings {
  std::string schematic;
};

Drawings DrawFile(const CircuitFile& file, const OutputFiles& outputs) {
  Drawings drawings;
  if (outputs.Has("--schematic")) drawings.schematic = SchematicSvg(file);
  return drawings;
}

void WriteReports(const Options& options, const CircuitFile& file, const Analysis& analysis,
                  const std::optional<MakerOpAmp>& opamp, const Drawings& drawings,
                  OutputFiles& outputs, std::ostream& out) {
  if (outputs.Has("--csv")) outputs.Write("--csv", SweepCsv(analysis));
  if (outputs.Has("--svg")) outputs.Write("--svg", GainPlotSvg(analysis));
  if (outputs.Has("--schematic")) outputs.Write("--schematic", drawings.schematic);
  if (outputs.Has("--html")) outputs.Write("--html", HtmlPage(analysis, file, kVersion));
  if (outputs.Has("--spice")) {
    std::vector<std::string> unstable;
    for (const BlockResult& block : analysis.blocks)
      if (block.unstable) unstable.push_back(block.name);
    outputs.Write("--spice",
                  NetlistOf(file, options, unstable, {LongestStepWindow(analysis), opamp}));
  }
  out << (options.json ? JsonReport(analysis, file, kVersion) : TextReport(analysis));
  outputs.WriteFiles();
  outputs.WriteToStandardOutput(out);
}

// --optimize: the parts chosen, the circuit file with them written whole,
// then the parts list and the report.
int RunOptimize(const Options& options, std::ostream& out, std::ostream& err,
                std::chrono::milliseconds progress_delay) {
  const std::string name = options.input == "-" ? "<stdin>" : options.input;
  OutputFiles outputs(options.input);
  outputs.Add("--optimize", options.optimize);
  if (!options.bom.empty()) outputs.Add("--bom", options.bom);
  if (!options.spice.empty()) outputs.Add("--spice", options.spice);
  RefuseOutputsAfterJson(options, outputs);
  const std::optional<MakerOpAmp> opamp = NetlistOpAmp(options);
  const std::string text = ReadInput(options.input);
  OptimizeOptions optimize;
  optimize.analysis = CheckOptions(options);
  optimize.gbw = options.gbw;
  optimize.cin = options.cin;
  optimize.limits = OpAmpLimitsOf(options);
  optimize.ranges = options.ranges;
  optimize.keep_capacitors = options.keep_capacitors;
  optimize.stage_error = options.stage_error;
  optimize.bias_balance = options.bias_balance;
  optimize.noise_margin_db = options.noise_margin_db;
  // The objective and the noise weighed, as the report would judge them.
  optimize.analysis.mask = options.mask;
  optimize.analysis.temperature_k = options.temperature_k;
  optimize.analysis.noise_band = {options.noise_low_hz, options.noise_high_hz};
  optimize.output = options.optimize;
  OptimizeResult result;
  {
    ProgressLine progress(err, StandardErrorIsTerminal(), progress_delay, "Choosing parts",
                          "trials");
    result = Optimize(text, name, optimize,
                      [&](std::int64_t done, std::int64_t total) { progress(done, total); });
  }
  for (const std::string& note : KeptBlockNotes(result))
    err << kProgram << ": warning: " << note << "\n";
  outputs.Write("--optimize", result.text);
  if (outputs.Has("--bom")) outputs.Write("--bom", PartsListCsv(result));
  if (outputs.Has("--spice")) {
    CircuitFile written = ReadCircuit(result.text, options.optimize);
    ApplyOpAmpDefaults(written, options.gbw, options.cin);
    ApplyOpAmpLimits(written, OpAmpLimitsOf(options));
    outputs.Write("--spice",
                  NetlistOf(written, options, result.unstable, {result.step_window_s, opamp}));
  }
  out << (options.json ? OptimizeJsonReport(result, options.optimize)
                       : OptimizeTextReport(result, options.optimize));
  outputs.WriteFiles();
  outputs.WriteToStandardOutput(out);
  return 0;
}

// One run: plan the outputs, read the circuit file, study it, report. The
// files are written together once every text is ready, so a failed run
// changes none.
int Run(const Options& options, std::ostream& out, std::ostream& err,
        std::chrono::milliseconds progress_delay) {
  OutputFiles outputs = PlanOutputs(options);
  const std::optional<MakerOpAmp> opamp = NetlistOpAmp(options);
  CircuitFile file = ReadCircuitFile(options, err);
  const Drawings drawings = DrawFile(file, outputs);
  const bool plotted = outputs.Has("--svg") || outputs.Has("--html");
  Analysis analysis = Study(file, options, plotted, err, progress_delay);
  WriteReports(options, file, analysis, opamp, drawings, outputs, out);
  bool failed = analysis.stat && !analysis.stat->pass;
  return options.check && failed ? 1 : 0;
}

}  // namespace

int RunProgram(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               std::chrono::milliseconds progress_delay) {
  try {
    Options options = ParseOptions(arguments);
    for (const std::string& warning : options.warnings)
      Say(err, "warning: " + warning);
    if (options.help) {
      out << HelpText();
      return 0;
    }
    if (options.version) {
      out << kProgram << " " << kVersion << "\n";
      return 0;
    }
    if (options.plan) {
      const FilterPlan plan = PlanFilter(*options.plan);
      out << (options.json ? PlanJsonReport(plan, kVersion) : PlanTextReport(plan));
      return 0;
    }
    if (!options.optimize.empty()) return RunOptimize(options, out, err, progress_delay);
    return Run(options, out, err, progress_delay);
  } catch (const OptionsError& error) {
    Say(err, error.what());
    return 2;
  } catch (const CircuitError& error) {
    Say(err, error.located());
    return 2;
  } catch (const FileError& error) {
    Say(err, error.located());
    return 2;
  } catch (const std::bad_alloc&) {
    Say(err, "out of memory");
    return 2;
  } catch (const std::exception& error) {
    Say(err, error.what());
    return 2;
  }
}

}  // namespace morvane::sim
