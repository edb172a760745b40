// Cost of the nearest-value search across the decades a design meets, and of
// the number text that prints every result.
#include <benchmark/benchmark.h>

#include <vector>

#include "format/number_text.h"
#include "format/series.h"
#include "values/nearest_standard.h"

namespace {

std::vector<float> ComponentValues() {
  std::vector<float> values;
  // Multiplying by 1.37 spaces the values evenly on a log scale, about seven to a decade: 1e-12,
  // 1.37e-12, 1.88e-12 and so on, 154 in all, ending below 1e9.
  for (float x = 1e-12f; x < 1e9f; x *= 1.37f) values.push_back(x);
  return values;
}

void BM_NearestStandardE96(benchmark::State& state) {
  const morvane::format::Series e96 = morvane::format::MakeE96();
  // Built before the timed loop, so that filling the vector does not count towards the search.
  const std::vector<float> values = ComponentValues();
  for (auto _ : state) {
    for (const float x : values) {
      benchmark::DoNotOptimize(morvane::NearestStandard(x, morvane::Rounding::kNearest, e96));
    }
  }
  // One iteration covers the whole list, so the items rate is per value searched.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_NearestStandardE96);

// Both the series and the rounding differ from the E96 run, so a gap between the two has no single
// cause.
void BM_NearestStandardE12NextLower(benchmark::State& state) {
  const morvane::format::Series e12 = morvane::format::MakeE12();
  const std::vector<float> values = ComponentValues();
  for (auto _ : state) {
    for (const float x : values) {
      benchmark::DoNotOptimize(morvane::NearestStandard(x, morvane::Rounding::kNextLower, e12));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_NearestStandardE12NextLower);

void BM_NumberText(benchmark::State& state) {
  const std::vector<float> values = ComponentValues();
  for (auto _ : state) {
    for (const float x : values) benchmark::DoNotOptimize(morvane::format::NumberText(x));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_NumberText);

}  // namespace
