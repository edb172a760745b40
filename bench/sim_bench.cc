// Speed of morvane-sim on a four-stage low-pass design as morvane writes it.
#include <benchmark/benchmark.h>

#include <cmath>

#include "sim/choose/optimize.h"
#include "sim/read/circuit_reader.h"
#include "sim/read/sweep_points.h"
#include "sim/solve/block_solver.h"
#include "sim/study/analysis.h"
#include "sim/study/block_noise.h"
#include "sim/study/gbw_need.h"
#include "sim/study/mask_check.h"
#include "sim/study/step_response.h"
#include "sim/trials/monte_carlo.h"

namespace morvane::sim {
namespace {

// Written by morvane: low-pass, 4 stages, gain 10, Fc 1000 Hz, nearest standard capacitors.
const char* const kCircuit =
    "* Butterworth active low-pass filter designed by MORVANE.BAS\r\n"
    "*\r\n"
    "* Filter specifications:\r\n"
    "*    Stages: 4 (order = 8)\r\n"
    "*        Fc: 1000 Hz\r\n"
    "*      Gain: 10 \r\n"
    "*\r\n"
    "* Note: Use MVG3 as the trace parameter in Report Editor\r\n"
    "*    to get a proper gain plot with default terminations.\r\n"
    "*\r\n"
    "* Circuit with exact resistor values\r\n"
    "BLK\r\n"
    "   * Stage 1 \r\n"
    "   RES 4  12 R=28205.42\r\n"
    "   RES 12  13 R=13206.83\r\n"
    "   CAP 13  0 C=6.8nF\r\n"
    "   OPA 15  14  13 A=1e6 R1=0 R2=0\r\n"
    "   CAP 14  12 C=10nF\r\n"
    "   RES 15  0 R=94622.27\r\n"
    "   RES 15  14 R=73642.56\r\n"
    "   * Stage 2 \r\n"
    "   RES 14  22 R=11793.64\r\n"
    "   RES 22  23 R=17898.28\r\n"
    "   CAP 23  0 C=12nF\r\n"
    "   OPA 25  24  23 A=1e6 R1=0 R2=0\r\n"
    "   CAP 24  22 C=10nF\r\n"
    "   RES 25  0 R=67842.63\r\n"
    "   RES 25  24 R=52800.52\r\n"
    "   * Stage 3 \r\n"
    "   RES 24  32 R=10826.5\r\n"
    "   RES 32  33 R=15597.72\r\n"
    "   CAP 33  0 C=15nF\r\n"
    "   OPA 35  34  33 A=1e6 R1=0 R2=0\r\n"
    "   CAP 34  32 C=10nF\r\n"
    "   RES 35  0 R=60376.31\r\n"
    "   RES 35  34 R=46989.64\r\n"
    "   * Stage 4 \r\n"
    "   RES 34  42 R=18719.28\r\n"
    "   RES 42  43 R=13531.66\r\n"
    "   CAP 43  0 C=10nF\r\n"
    "   OPA 45  44  43 A=1e6 R1=0 R2=0\r\n"
    "   CAP 44  42 C=10nF\r\n"
    "   RES 45  0 R=73689.7\r\n"
    "   RES 45  44 R=57351.18\r\n"
    "FILT : 2POR 4 44 \r\n"
    "END\r\n"
    "*\r\n"
    "* Circuit with standard 5% resistor values\r\n"
    "BLK\r\n"
    "   * Stage 1 \r\n"
    "   RES 4  12 R=27000 #UD 5%#\r\n"
    "   RES 12  13 R=13000 #UD 5%#\r\n"
    "   CAP 13  0 C=6.8nF #UD 5%#\r\n"
    "   OPA 15  14  13 A=1e6 R1=0 R2=0\r\n"
    "   CAP 14  12 C=10nF #UD 5%#\r\n"
    "   RES 15  0 R=91000 #UD 5%#\r\n"
    "   RES 15  14 R=75000 #UD 5%#\r\n"
    "   * Stage 2 \r\n"
    "   RES 14  22 R=12000 #UD 5%#\r\n"
    "   RES 22  23 R=18000 #UD 5%#\r\n"
    "   CAP 23  0 C=12nF #UD 5%#\r\n"
    "   OPA 25  24  23 A=1e6 R1=0 R2=0\r\n"
    "   CAP 24  22 C=10nF #UD 5%#\r\n"
    "   RES 25  0 R=68000 #UD 5%#\r\n"
    "   RES 25  24 R=51000 #UD 5%#\r\n"
    "   * Stage 3 \r\n"
    "   RES 24  32 R=11000 #UD 5%#\r\n"
    "   RES 32  33 R=16000 #UD 5%#\r\n"
    "   CAP 33  0 C=15nF #UD 5%#\r\n"
    "   OPA 35  34  33 A=1e6 R1=0 R2=0\r\n"
    "   CAP 34  32 C=10nF #UD 5%#\r\n"
    "   RES 35  0 R=62000 #UD 5%#\r\n"
    "   RES 35  34 R=47000 #UD 5%#\r\n"
    "   * Stage 4 \r\n"
    "   RES 34  42 R=18000 #UD 5%#\r\n"
    "   RES 42  43 R=13000 #UD 5%#\r\n"
    "   CAP 43  0 C=10nF #UD 5%#\r\n"
    "   OPA 45  44  43 A=1e6 R1=0 R2=0\r\n"
    "   CAP 44  42 C=10nF #UD 5%#\r\n"
    "   RES 45  0 R=75000 #UD 5%#\r\n"
    "   RES 45  44 R=56000 #UD 5%#\r\n"
    "FSV5 : 2POR 4 44 \r\n"
    "END\r\n"
    "*\r\n"
    "* Circuit with standard 1% resistor values\r\n"
    "BLK\r\n"
    "   * Stage 1 \r\n"
    "   RES 4  12 R=28000 #UD 1%#\r\n"
    "   RES 12  13 R=13300 #UD 1%#\r\n"
    "   CAP 13  0 C=6.8nF #UD 1%#\r\n"
    "   OPA 15  14  13 A=1e6 R1=0 R2=0\r\n"
    "   CAP 14  12 C=10nF #UD 1%#\r\n"
    "   RES 15  0 R=95300 #UD 1%#\r\n"
    "   RES 15  14 R=73200 #UD 1%#\r\n"
    "   * Stage 2 \r\n"
    "   RES 14  22 R=11800 #UD 1%#\r\n"
    "   RES 22  23 R=17800 #UD 1%#\r\n"
    "   CAP 23  0 C=12nF #UD 1%#\r\n"
    "   OPA 25  24  23 A=1e6 R1=0 R2=0\r\n"
    "   CAP 24  22 C=10nF #UD 1%#\r\n"
    "   RES 25  0 R=68100 #UD 1%#\r\n"
    "   RES 25  24 R=52300 #UD 1%#\r\n"
    "   * Stage 3 \r\n"
    "   RES 24  32 R=10700 #UD 1%#\r\n"
    "   RES 32  33 R=15400 #UD 1%#\r\n"
    "   CAP 33  0 C=15nF #UD 1%#\r\n"
    "   OPA 35  34  33 A=1e6 R1=0 R2=0\r\n"
    "   CAP 34  32 C=10nF #UD 1%#\r\n"
    "   RES 35  0 R=60400 #UD 1%#\r\n"
    "   RES 35  34 R=47500 #UD 1%#\r\n"
    "   * Stage 4 \r\n"
    "   RES 34  42 R=18700 #UD 1%#\r\n"
    "   RES 42  43 R=13700 #UD 1%#\r\n"
    "   CAP 43  0 C=10nF #UD 1%#\r\n"
    "   OPA 45  44  43 A=1e6 R1=0 R2=0\r\n"
    "   CAP 44  42 C=10nF #UD 1%#\r\n"
    "   RES 45  0 R=73200 #UD 1%#\r\n"
    "   RES 45  44 R=57600 #UD 1%#\r\n"
    "FSV1 : 2POR 4 44 \r\n"
    "END\r\n"
    "*\r\n"
    "FREQ\r\n"
    "   ESTP 10 20000 100\r\n"
    "   1000 \r\n"
    "END\r\n"
    "*\r\n"
    "STAT\r\n"
    "   FSV1  ; FSV5 to check 5% values, FSV1 to check 1% values\r\n"
    "   F = 1000 MVG3= 16dB, 18dB\r\n"
    "END\r\n";

// Times reading alone. The text holds three circuit blocks, a sweep and a STAT section, and each
// iteration reads the whole of it again, so the figure is the cost of one complete file.
void BM_ReadCircuit(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadCircuit(kCircuit, "bench.ckt"));
}
BENCHMARK(BM_ReadCircuit);

// One frequency point of the exact block: stage by stage against all at once.
void BM_SolveBlock(benchmark::State& state) {
  // Reading the text, building the model and constructing the solver stay ahead of the timing
  // loop, so the figure covers the solve only. One solver serves all iterations of a run.
  CircuitFile file = ReadCircuit(kCircuit, "bench.ckt");
  // Blocks are indexed in file order: 0 is FILT with the exact resistor values, 1 is FSV5 with the
  // 5% values, 2 is FSV1 with the 1% values.
  BlockModel model = BuildBlockModel(file.blocks[0], file.name);
  BlockSolver solver(model, state.range(0) ? SolveMode::kWhole : SolveMode::kSections);
  bool refine = state.range(1) != 0;
  for (auto _ : state) {
    // The point s = jw at the design's Fc: 2π · 1000 Hz = 6283.185 rad/s, on the imaginary axis
    // because a sine-wave response is wanted.
    solver.Solve(Complex(0, 6283.185307179586), refine);
    // Handing the gain to DoNotOptimize makes the result count as used; otherwise the compiler
    // could drop work whose outcome nobody reads.
    benchmark::DoNotOptimize(solver.gain());
  }
  // The std::string around the first piece is needed, since two const char* operands cannot be
  // added. Arguments 0 and 1 give "stages, refined".
  state.SetLabel(std::string(state.range(0) ? "whole" : "stages") + (refine ? ", refined" : ""));
}
// The first argument picks the solve mode, the second the refinement. Rows come in pairs with
// equal refinement, so neighbours within a pair differ in the mode only.
BENCHMARK(BM_SolveBlock)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

// The Monte Carlo yield of the 1 % block, per trial (the reduced sections,
// two trials side by side), on 1, 2, 4 and 8 threads.
void BM_YieldTrials(benchmark::State& state) {
  CircuitFile file = ReadCircuit(kCircuit, "bench.ckt");
  // Block 2 is FSV1, the block the STAT section names, so the windows passed below belong to this
  // model.
  BlockModel model = BuildBlockModel(file.blocks[2], file.name);
  MonteCarloOptions options;
  options.trials = 10000;
  // 2π · 1000 rad/s again: the design's Fc, and also the frequency of the STAT window.
  options.w_scale = 6283.185307179586;
  options.threads = static_cast<int>(state.range(0));
  // Dereferencing file.stat needs a STAT section in kCircuit, so keep one when editing the text.
  // Its window, 16 to 18 dB at 1000 Hz, surrounds the expected level: a gain of 10 is 20 dB, and a
  // Butterworth response is 3 dB down at Fc, leaving 17 dB.
  for (auto _ : state)
    benchmark::DoNotOptimize(RunYield(model, file.stat->windows, options, nullptr));
  // An item is one trial, so the rate reads as trials per second and can be compared across thread
  // counts: 50 iterations of 10000 trials count as 500000 items.
  state.SetItemsProcessed(state.iterations() * options.trials);
  state.SetLabel(std::to_string(options.threads) + " threads");
}
// UseRealTime bases the figures on wall-clock time. The default, CPU time of the main thread,
// leaves out what other threads do and would flatter the runs with more threads.
BENCHMARK(BM_YieldTrials)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The same 10000 trials on one thread, and beside them the same trials
// with 5 % capacitors, as the report judges a block whose capacitors are
// tagged 1 %.
void BM_YieldWithFivePercentCapacitors(benchmark::State& state) {
  CircuitFile file = ReadCircuit(kCircuit, "bench.ckt");
  BlockModel model = BuildBlockModel(file.blocks[2], file.name);
  MonteCarloOptions options;
  options.trials = 10000;
  options.w_scale = 6283.185307179586;
  options.threads = 1;
  MonteCarloOptions five = options;
  five.capacitor_tolerance = 0.05;
  for (auto _ : state) {
    YieldRun run(model, file.stat->windows, options, &five);
    run.Work(nullptr);
    benchmark::DoNotOptimize(run.VariantResult());
  }
  state.SetItemsProcessed(state.iterations() * options.trials);
}
BENCHMARK(BM_YieldWithFivePercentCapacitors)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 10000 trials of the 1 % block against a whole mask judged at 60 points
// (fp=750 ap=1 fs=3000 as=40, over a sweep from 10 Hz to 30 kHz), on one
// thread: beside BM_YieldTrials/1, which judges one frequency.
void BM_MaskYield(benchmark::State& state) {
  CircuitFile file = ReadCircuit(kCircuit, "bench.ckt");
  BlockModel model = BuildBlockModel(file.blocks[2], file.name);
  const MaskRequirement requirement{750, 1, 3000, 40, false, 0};
  const JudgedMask mask = JudgeMask(requirement, 20, false, {10, 30000});
  MonteCarloOptions options;
  options.trials = 10000;
  options.w_scale = 6283.185307179586;
  options.threads = 1;
  MaskYield yield;
  for (auto _ : state) benchmark::DoNotOptimize(yield = CountMaskYield(model, mask, options));
  state.SetItemsProcessed(state.iterations() * options.trials);
  state.SetLabel(std::to_string(mask.limits.size()) + " points, yield " +
                 std::to_string(yield.yield));
}
BENCHMARK(BM_MaskYield)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The full default report without a plot: three blocks swept, stage figures,
// 10000 Monte Carlo trials; and the same without the trials; on one thread
// and on the machine's cores (at most 8).
void BM_FullReport(benchmark::State& state) {
  // Parsed once before timing, so the report figure leaves out the cost of reading, unlike
  // BM_Optimize.
  CircuitFile file = ReadCircuit(kCircuit, "bench.ckt");
  AnalysisOptions options;
  options.monte_carlo.trials = static_cast<int>(state.range(0));
  options.threads = static_cast<int>(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(Analyze(file, options, nullptr));
  // Tells zero from non-zero threads only, which matches the rows registered below: they pass 1
  // for one thread and 0 for the machine's cores.
  state.SetLabel(std::to_string(options.monte_carlo.trials) + " trials, " +
                 (options.threads ? "1 thread" : "the cores"));
}
// Arguments are trials, then threads. For the same thread count, the time of a 10000 row minus
// that of its 0 row is what the Monte Carlo trials add to the report.
BENCHMARK(BM_FullReport)
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The step response of the exact four-stage block, its figures and curve:
// stepped exactly (arg 0), and integrated in time as a block the closed
// form does not take would be (arg 1, with 100 MHz op-amps).
void BM_StepResponse(benchmark::State& state) {
  CircuitFile file = ReadCircuit(kCircuit, "bench.ckt");
  if (state.range(0)) ApplyOpAmpDefaults(file, 1e8, 0);
  BlockModel model = BuildBlockModel(file.blocks[0], file.name);
  for (auto _ : state) benchmark::DoNotOptimize(StudyStepResponse(model, 1000, 20));
  state.SetLabel(state.range(0) ? "integrated" : "closed form");
}
BENCHMARK(BM_StepResponse)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The plot's spread of the 1 % block: 1000 trials at the plot's 300
// frequencies on one thread, the closed form four trials at a time.
void BM_PlotSpread(benchmark::State& state) {
  CircuitFile file = ReadCircuit(kCircuit, "bench.ckt");
  BlockModel model = BuildBlockModel(file.blocks[2], file.name);
  MonteCarloOptions options;
  options.trials = 1000;
  options.w_scale = 6283.185307179586;
  std::vector<double> hz;
  for (int i = 0; i < 300; ++i) hz.push_back(10 * std::pow(2000.0, i / 299.0));
  for (auto _ : state) benchmark::DoNotOptimize(RunSpread(model, hz, options, nullptr));
}
BENCHMARK(BM_PlotSpread)->Unit(benchmark::kMillisecond);

// The full report with op-amp noise on every op-amp and a signal judged
// against rails and a slew rate, on one thread: the noise's adjoint solves
// and the headroom's slew search on top of the default report.
void BM_FullReportWithNoise(benchmark::State& state) {
  CircuitFile file = ReadCircuit(kCircuit, "bench.ckt");
  ApplyOpAmpLimits(file, {10e-9, 1e-12, 0.5e6, 0});
  AnalysisOptions options;
  options.monte_carlo.trials = 10000;
  options.threads = 1;
  options.signal_v = 1;
  options.rails_v = 13;
  for (auto _ : state) benchmark::DoNotOptimize(Analyze(file, options, nullptr));
}
BENCHMARK(BM_FullReportWithNoise)->Unit(benchmark::kMillisecond)->UseRealTime();

// The RMS output noise of the exact four-stage block over 10 Hz to 20 kHz
// for a set of part values, as the optimizer would weigh it: 30 points a
// decade, one adjoint solve each.
void BM_RmsOutputNoise(benchmark::State& state) {
  CircuitFile file = ReadCircuit(kCircuit, "bench.ckt");
  ApplyOpAmpLimits(file, {10e-9, 1e-12, 0, 0});
  BlockModel model = BuildBlockModel(file.blocks[0], file.name);
  for (auto _ : state)
    benchmark::DoNotOptimize(RmsOutputNoise(model, model.nominal, {10, 20000}, 300));
}
BENCHMARK(BM_RmsOutputNoise)->Unit(benchmark::kMicrosecond);

// The GBW search of the exact four-stage block over the file's sweep: every
// stage alone and the block, each a scan up in log GBW and a bisection.
void BM_GbwNeed(benchmark::State& state) {
  CircuitFile file = ReadCircuit(kCircuit, "bench.ckt");
  BlockModel model = BuildBlockModel(file.blocks[0], file.name);
  // The file's sweep, a stepped range plus the single point 1000, becomes one list of frequencies
  // here, outside the loop, so only the search is timed.
  std::vector<double> sweep = AllPoints(file.sweep);
  for (auto _ : state) benchmark::DoNotOptimize(FindGbwNeed(model, sweep, 0.1));
}
// No UseRealTime here, so this figure rests on the main thread's CPU time, unlike the benchmarks
// that take a thread count.
BENCHMARK(BM_GbwNeed)->Unit(benchmark::kMillisecond);

// --optimize on the four-stage file on one thread: the search for FSV5 and
// FSV1 and the final check of each, 10000 trials before and after; with the
// file's capacitors kept (arg 1) and with E12 capacitors chosen too (arg 0).
// The four-stage file's --optimize on one thread with 10000-trial checks:
// the capacitors kept or chosen (range 0), for the STAT window or, with
// range 1 set, for the yield against a whole mask.
void BM_Optimize(benchmark::State& state) {
  OptimizeOptions options;
  options.analysis.monte_carlo.trials = 10000;
  options.analysis.threads = 1;
  options.keep_capacitors = state.range(0) != 0;
  const bool mask = state.range(1) != 0;
  if (mask) options.analysis.mask = MaskRequirement{750, 1, 3000, 40, false, 0};
  for (auto _ : state) benchmark::DoNotOptimize(Optimize(kCircuit, "bench.ckt", options, nullptr));
  state.SetLabel(std::string(options.keep_capacitors ? "capacitors kept" : "capacitors chosen") +
                 (mask ? ", mask fp=750 ap=1 fs=3k as=40" : ", STAT window"));
}
BENCHMARK(BM_Optimize)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace morvane::sim
