#include "design/filter_spec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace morvane {
namespace {

uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

// Every stage formula starts from these three numbers, so their bits are
// pinned: K and w rounded once from extended precision, π from 4 arctan 1.
TEST(FilterSpec, DerivedNumbersKeepTheirBits) {
  EXPECT_EQ(Bits(SinglePi()), 0x40490fdbu);

  struct GainCase {
    float gain;
    int stages;
    uint32_t k;
  };
  const std::vector<GainCase> gains = {
      {1, 4, 0x3f800000},    // exactly 1: the stages get an open R3
      {4, 2, 0x40000000},    // exactly 2
      {10, 3, 0x4009e242},   // 2.15443468
      {100, 4, 0x404a62c2},  // 3.1622777
      {2.5f, 2, 0x3fca62c2},
  };
  for (const GainCase& c : gains) {
    EXPECT_EQ(Bits(StageGain(c.gain, c.stages)), c.k) << "G = " << c.gain << ", N = " << c.stages;
  }

  struct CutOffCase {
    float fc;
    uint32_t w, suggested;
  };
  const std::vector<CutOffCase> cut_offs = {
      {1000, 0x45c4597c, 0x41200000},   // 6283.18555 rad/s, 10 nF
      {50, 0x439d1463, 0x43480000},     // 200 nF
      {15000, 0x47b813e4, 0x3f2aaaab},  // 0.666666687 nF
      {1, 0x40c90fdb, 0x461c4000},
  };
  for (const CutOffCase& c : cut_offs) {
    EXPECT_EQ(Bits(AngularFrequency(c.fc, SinglePi())), c.w) << "Fc = " << c.fc;
    EXPECT_EQ(Bits(SuggestedCapacitance(c.fc)), c.suggested) << "Fc = " << c.fc;
  }
}

TEST(FilterSpec, MakeFilterSpecKeepsWhatWasTypedAndDerivesKAndW) {
  const FilterSpec f = MakeFilterSpec(FilterKind::kHighPass, 3, 10, 15000, SinglePi());
  EXPECT_EQ(f.kind, FilterKind::kHighPass);
  EXPECT_EQ(f.stages, 3);
  EXPECT_EQ(f.gain, 10.0f);
  EXPECT_EQ(f.fc, 15000.0f);
  EXPECT_EQ(Bits(f.stage_gain), 0x4009e242u);
  EXPECT_EQ(Bits(f.w), 0x47b813e4u);
}

TEST(FilterSpec, UsableCutOffsKeepWAndTheSuggestionFiniteAndNonzero) {
  const float pi = SinglePi();
  struct Case {
    float fc;
    bool usable;
  };
  const std::vector<Case> cases = {
      {1000, true},
      {1e-3f, true},
      {1e30f, true},
      {0, false},
      {-1000, false},
      {1e-36f, false},  // 10000 / Fc beyond the single range
      {3e38f, false},   // w beyond the single range
      {std::numeric_limits<float>::denorm_min(), false},
      {std::numeric_limits<float>::infinity(), false},  // 10000 / Fc is 0
      {std::numeric_limits<float>::quiet_NaN(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsUsableCutOff(c.fc, pi), c.usable) << "Fc = " << c.fc;
  }
}

}  // namespace
}  // namespace morvane
