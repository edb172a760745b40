// One whole design, four stages, with nearest standard capacitors: the
// capacitor question answered, every stage computed, printed and stored.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "design/stage_design.h"
#include "driver/run_state.h"
#include "driver/specify_filter.h"
#include "platform/console.h"

namespace morvane {
namespace {

void DesignFourStages(benchmark::State& state, FilterKind kind) {
  const RunState run = LoadTables();
  FilterSpec spec;
  spec.kind = kind;
  spec.stages = 4;
  spec.gain = 10;
  spec.stage_gain = StageGain(spec.gain, spec.stages);
  spec.fc = 1000;
  spec.w = AngularFrequency(spec.fc, run.pi);
  std::FILE* out = std::fopen("/dev/null", "w");
  char answer[] = "N\n";
  for (auto _ : state) {
    std::FILE* in = fmemopen(answer, 2, "r");
    auto console = MakePipeConsole(in, out, true);
    StageMatrix values;
    DesignStages(StageDesign{*console, spec, run.butterworth, run.e12, values});
    benchmark::DoNotOptimize(values);
    std::fclose(in);
  }
  std::fclose(out);
}

void BM_LowPassDesign(benchmark::State& state) { DesignFourStages(state, FilterKind::kLowPass); }
void BM_HighPassDesign(benchmark::State& state) { DesignFourStages(state, FilterKind::kHighPass); }
BENCHMARK(BM_LowPassDesign);
BENCHMARK(BM_HighPassDesign);

}  // namespace
}  // namespace morvane
