// Each stage's op-amp output against the closed form of the Sallen-Key
// cascade: its peak over the sweep, the slew its largest output needs, and
// the verdicts for a signal against the rails and the op-amp's slew rate.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "sim/read/circuit_reader.h"
#include "sim/solve/sallen_key.h"
#include "sim/study/analysis.h"
#include "tests/sim/design_fixture.h"

namespace morvane::sim {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// The output of stage `last` over the block's input: the product of the
// stages' flat-gain transfer functions (A = 1e6, as the file's op-amps).
std::complex<double> StageOutput(const std::vector<StageRoles>& stages, const Block& block,
                                 std::size_t last, double hz) {
  std::vector<double> values;
  for (const Part& part : block.parts) values.push_back(part.value);
  std::complex<double> h = 1;
  for (std::size_t k = 0; k <= last; ++k) {
    const SallenKeyValues v = ValuesOf(stages[k], values);
    FlatGainStage<double> f;
    FlatGainTerms(stages[k].high_pass, v.unity, v.r1, v.r2, v.c1, v.c2, v.r3, v.r4, 1e6, f);
    FlatGainAt<double> at;
    FlatGainResponse(stages[k].high_pass, f, kTwoPi * hz, at);
    h *= std::complex<double>(at.re, at.im);
  }
  return h;
}

// The peaks over the sweep, refined between its points, are those of the
// closed form on a scan of 20000 points a decade; with 1 V RMS in, rails of
// 13 V and op-amps of 0.5 V/us, a stage whose peak passes 13 V clips and
// the signal said to fit is the one that just reaches the rails or the slew
// rate.
TEST(Headroom, StagePeaksSlewAndVerdictsFollowTheClosedForm) {
  for (const testing::DesignRequest& request :
       {testing::DesignRequest{'L', 2, 10, 1000}, testing::DesignRequest{'H', 3, 4, 1000}}) {
    SCOPED_TRACE(::testing::Message() << request.kind << " " << request.stages << " stages");
    // Every op-amp of 0.5 V/us: R2= is on OPA lines only.
    std::string text = testing::DesignedCircuitFile(request);
    for (std::size_t at = text.find("R2=0"); at != std::string::npos; at = text.find("R2=0", at + 1))
      text.insert(at + 4, " SR=0.5");
    const CircuitFile file = ReadCircuit(text, "h.ckt");
    AnalysisOptions options;
    options.monte_carlo.trials = 0;
    options.signal_v = 1;
    options.rails_v = 13;
    const Analysis analysis = Analyze(file, options, nullptr);
    const Block& block = file.blocks[analysis.exact];
    const std::vector<StageRoles> stages = RecogniseStages(block, file.name);
    const BlockResult& result = analysis.blocks[analysis.exact];
    ASSERT_EQ(result.stages.size(), stages.size());
    const double low = analysis.frequencies.front(), high = analysis.frequencies.back();
    bool some_clip = false;
    for (std::size_t k = 0; k < stages.size(); ++k) {
      SCOPED_TRACE(k);
      const StageHeadroom& h = result.stages[k].headroom;
      ASSERT_TRUE(h.known && h.judged);
      ASSERT_EQ(h.gain_db.size(), analysis.frequencies.size());
      for (std::size_t i = 0; i < h.gain_db.size(); i += 10)
        EXPECT_NEAR(h.gain_db[i],
                    20 * std::log10(std::abs(StageOutput(stages, block, k, analysis.frequencies[i]))),
                    1e-9);
      double peak = 0, peak_hz = 0, slew = 0, slew_hz = 0;
      const int points = static_cast<int>(std::log10(high / low) * 20000);
      for (int i = 0; i <= points; ++i) {
        const double hz = low * std::pow(high / low, static_cast<double>(i) / points);
        const double size = std::abs(StageOutput(stages, block, k, hz));
        if (size > peak) peak = size, peak_hz = hz;
        if (kTwoPi * hz * size > slew) slew = kTwoPi * hz * size, slew_hz = hz;
      }
      EXPECT_NEAR(h.peak_db, 20 * std::log10(peak), 1e-7);
      EXPECT_NEAR(h.peak_hz / peak_hz, 1, 2e-3);
      EXPECT_NEAR(h.slew_per_volt / slew, 1, 1e-8);
      EXPECT_NEAR(h.slew_hz / slew_hz, 1, 2e-3);
      EXPECT_NEAR(h.peak_v, std::numbers::sqrt2 * peak, 1e-6 * peak);
      EXPECT_EQ(h.clips, std::numbers::sqrt2 * peak > 13);
      EXPECT_EQ(h.slews, std::numbers::sqrt2 * slew > 0.5e6);
      EXPECT_EQ(h.slew_rate, 0.5e6);
      EXPECT_NEAR(h.largest_signal_v,
                  std::min(13 / (std::numbers::sqrt2 * peak), 0.5e6 / (std::numbers::sqrt2 * slew)),
                  1e-6);
      some_clip = some_clip || h.clips;
    }
    // The gain-10 low-pass's last stage swings 14.1 V peak: past 13 V.
    if (request.kind == 'L') {
      EXPECT_TRUE(some_clip);
    }
  }
}

}  // namespace
}  // namespace morvane::sim
