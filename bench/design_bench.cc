// One whole design, four stages, with nearest standard capacitors: the
// capacitor question answered, every stage computed, printed and stored.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "design/filter_spec.h"
#include "design/stage_design.h"
#include "driver/run_state.h"
#include "platform/console.h"

namespace morvane {
namespace {

void DesignFourStages(benchmark::State& state, FilterKind kind) {
  const RunState run = LoadTables();
  const FilterSpec filter = MakeFilterSpec(kind, 4, 10, 1000, run.pi);
  std::FILE* out = std::fopen("/dev/null", "w");
  char answer[] = "N\n";
  for (auto _ : state) {
    std::FILE* in = fmemopen(answer, 2, "r");
    auto console = MakePipeConsole(in, out, true);
    DesignValues values = DesignStages(StageDesign{*console, filter, run.butterworth, run.e12});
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
