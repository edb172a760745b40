#include "sim/program.h"

#include <chrono>
#include <iostream>
#include <optional>

#include "platform/program_version.h"
#include "sim/choose/optimize.h"
#include "sim/read/circuit_reader.h"
#include "sim/read/errors.h"
#include "sim/read/file_io.h"
#include "sim/read/opamp_library.h"
#include "sim/read/options.h"
#include "sim/read/sweep_points.h"
#include "sim/report/csv_export.h"
#include "sim/report/json_report.h"
#include "sim/report/optimize_report.h"
#include "sim/report/output_file.h"
#include "sim/report/spice_export.h"
#include "sim/report/svg_plot.h"
#include "sim/report/text_report.h"
#include "sim/study/analysis.h"

namespace morvane::sim {
namespace {

// A progress line for runs long enough to wonder about, on a terminal only.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, bool terminal, const char* what = "Monte Carlo",
               const char* unit = "trials")
      : err_(err), terminal_(terminal), what_(what), unit_(unit), start_(Clock::now()) {}
  ~ProgressLine() {
    if (shown_) err_ << "\r" << std::string(60, ' ') << "\r" << std::flush;
  }
  void operator()(int done, int total) {
    if (!terminal_ || Clock::now() - start_ < std::chrono::seconds(1)) return;
    shown_ = true;
    err_ << "\r" << what_ << ": " << done << " of " << total << " " << unit_ << " ("
         << (total ? 100LL * done / total : 100) << " %)   " << std::flush;
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::ostream& err_;
  bool terminal_;
  const char* what_;
  const char* unit_;
  Clock::time_point start_;
  bool shown_ = false;
};

constexpr const char* kProgram = kSimulatorName;

// The circuit file, its warnings on `err` as they would be for a compiler.
CircuitFile ReadCircuitFile(const Options& options, std::ostream& err) {
  const std::string name = options.input == "-" ? "<stdin>" : options.input;
  CircuitFile file = ReadCircuit(ReadInput(options.input), name);
  for (const ReadWarning& warning : file.warnings)
    err << kProgram << ": " << file.name << ":" << warning.line << ": warning: " << warning.message
        << "\n";
  ApplyOpAmpDefaults(file, options.gbw, options.cin);
  ApplySweepRequest(options.sweep, file.sweep);
  return file;
}

// Every output, checked before any work is done.
OutputFiles PlanOutputs(const Options& options) {
  OutputFiles outputs(options.input);
  if (!options.csv.empty()) outputs.Add("--csv", options.csv);
  if (!options.svg.empty()) outputs.Add("--svg", options.svg);
  if (!options.spice.empty()) outputs.Add("--spice", options.spice);
  return outputs;
}

// The maker's op-amp for the netlist, its library checked before any work.
std::optional<MakerOpAmp> NetlistOpAmp(const Options& options) {
  if (options.spice_opamp.empty()) return std::nullopt;
  return FindMakerOpAmp(options.spice_opamp, options.rails > 0 ? options.rails : 15);
}

// What the study of a block takes from the command line, for the report and
// for --optimize alike: the check's trials, seed and varied parts, how the
// blocks are solved, on how many threads, and what surrounds them.
AnalysisOptions CheckOptions(const Options& options) {
  AnalysisOptions analysis;
  analysis.monte_carlo.trials = options.trials;
  analysis.monte_carlo.seed = options.seed;
  analysis.monte_carlo.resistors_only = options.resistors_only;
  analysis.mode = options.mode;
  analysis.threads = options.threads;
  analysis.surroundings = {options.source_ohms, options.load_ohms};
  return analysis;
}

// The models, each block's study and the STAT check, with a progress line.
Analysis Study(const CircuitFile& file, const Options& options, bool plotted, std::ostream& err) {
  AnalysisOptions analysis_options = CheckOptions(options);
  // And what only the report shows.
  analysis_options.plot = plotted;
  analysis_options.group_delay = !options.csv.empty();
  analysis_options.spread_trials = options.spread_trials;
  if (options.gbw_need) analysis_options.gbw_error_db = options.gbw_error_db;
  if (options.percentiles) analysis_options.percentile_trials = options.spread_trials;
  analysis_options.stage_sensitivity = options.sensitivity;
  ProgressLine progress(err, StandardErrorIsTerminal());
  return Analyze(file, analysis_options, [&](int done, int total) { progress(done, total); });
}

void WriteReports(const Options& options, const CircuitFile& file, const Analysis& analysis,
                  const std::optional<MakerOpAmp>& opamp, OutputFiles& outputs,
                  std::ostream& out) {
  if (outputs.Has("--csv")) outputs.Write("--csv", SweepCsv(analysis));
  if (outputs.Has("--svg")) outputs.Write("--svg", GainPlotSvg(analysis));
  if (outputs.Has("--spice")) {
    std::vector<std::string> unstable;
    for (const BlockResult& block : analysis.blocks)
      if (block.unstable) unstable.push_back(block.name);
    const Surroundings surroundings{options.source_ohms, options.load_ohms};
    outputs.Write("--spice",
                  SpiceNetlist(file, surroundings, unstable, {LongestStepWindow(analysis), opamp}));
  }
  out << (options.json ? JsonReport(analysis, file, kVersion) : TextReport(analysis));
  outputs.WriteToStandardOutput(out);
}

// --optimize: the parts chosen, the circuit file with them written whole,
// then the parts list and the report.
int RunOptimize(const Options& options, std::ostream& out, std::ostream& err) {
  const std::string name = options.input == "-" ? "<stdin>" : options.input;
  OutputFiles outputs(options.input);
  outputs.Add("--optimize", options.optimize);
  if (!options.bom.empty()) outputs.Add("--bom", options.bom);
  if (!options.spice.empty()) outputs.Add("--spice", options.spice);
  const std::optional<MakerOpAmp> opamp = NetlistOpAmp(options);
  const std::string text = ReadInput(options.input);
  OptimizeOptions optimize;
  optimize.analysis = CheckOptions(options);
  optimize.gbw = options.gbw;
  optimize.cin = options.cin;
  optimize.ranges = options.ranges;
  optimize.keep_capacitors = options.keep_capacitors;
  optimize.stage_error = options.stage_error;
  OptimizeResult result;
  {
    ProgressLine progress(err, StandardErrorIsTerminal(), "Choosing parts", "trials");
    result = Optimize(text, name, optimize, [&](int done, int total) { progress(done, total); });
  }
  outputs.Write("--optimize", result.text);
  if (outputs.Has("--bom")) outputs.Write("--bom", PartsListCsv(result));
  if (outputs.Has("--spice"))
    outputs.Write("--spice",
                  SpiceNetlist(ReadCircuit(result.text, options.optimize), {}, {}, {0, opamp}));
  out << (options.json ? OptimizeJsonReport(result, options.optimize)
                       : OptimizeTextReport(result, options.optimize));
  outputs.WriteToStandardOutput(out);
  return 0;
}

// One run: plan the outputs, read the circuit file, study it, report. No
// file is written before the study has succeeded, so a failed run changes
// none.
int Run(const Options& options, std::ostream& out, std::ostream& err) {
  OutputFiles outputs = PlanOutputs(options);
  const std::optional<MakerOpAmp> opamp = NetlistOpAmp(options);
  CircuitFile file = ReadCircuitFile(options, err);
  Analysis analysis = Study(file, options, outputs.Has("--svg"), err);
  WriteReports(options, file, analysis, opamp, outputs, out);
  bool failed = analysis.stat && !analysis.stat->pass;
  return options.check && failed ? 1 : 0;
}

}  // namespace

int RunProgram(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  try {
    Options options = ParseOptions(arguments);
    if (options.help) {
      out << HelpText();
      return 0;
    }
    if (options.version) {
      out << kProgram << " " << kVersion << "\n";
      return 0;
    }
    if (!options.optimize.empty()) return RunOptimize(options, out, err);
    return Run(options, out, err);
  } catch (const OptionsError& error) {
    err << error.located() << "\n";  // it names the program itself
    return 2;
  } catch (const CircuitError& error) {
    err << kProgram << ": " << error.located() << "\n";
    return 2;
  } catch (const FileError& error) {
    err << kProgram << ": " << error.located() << "\n";
    return 2;
  } catch (const std::bad_alloc&) {
    err << "morvane-sim: out of memory\n";
    return 2;
  } catch (const std::exception& error) {
    err << "morvane-sim: " << error.what() << "\n";
    return 2;
  }
}

}  // namespace morvane::sim
