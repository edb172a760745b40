#include "sim/trials/trial_solver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/solve/hurwitz.h"

namespace morvane::sim {
namespace {

// A stage's value at s this far below the terms it is made of has lost more
// digits to cancellation than a window test may spend.
constexpr double kMostCancellation = 1e-4;
// A stage's damping term d1 this far below the terms it is the sum of
// leaves its sign, so its stability, to rounding.
constexpr double kLeastDamping = 1e-9;

// The helpers take and give vectors by value: always inlined, they are
// compiled for the caller's instruction set, and no vector crosses a call,
// so the warning that a four-lane vector passed without AVX has another
// calling convention does not apply to them.
#pragma GCC diagnostic ignored "-Wpsabi"

using Lanes = TrialSolver::Lanes;
typedef long long LaneBits __attribute__((vector_size(sizeof(Lanes))));

[[gnu::always_inline]] inline Lanes Broadcast(double x) { return Lanes{} + x; }
// Clears the sign bits: one vector instruction, where a comparison and a
// blend would take several.
[[gnu::always_inline]] inline Lanes Abs(const Lanes& a) {
  return reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(a) &
                                 (LaneBits{} + 0x7fffffffffffffffLL));
}
// The flags of the lanes where `kept` holds; 0 elsewhere. Comparisons with
// NaN are false, so a NaN clears its lane.
template <typename Condition>
[[gnu::always_inline]] inline Lanes Keep(const Lanes& flags, const Condition& kept) {
  return kept ? flags : Lanes{};
}
[[gnu::always_inline]] inline Lanes Load(const double* values, int part) {
  Lanes v;
  std::memcpy(&v, &values[part * TrialSolver::kLanes], sizeof v);
  return v;
}

}  // namespace

TrialSolver::TrialSolver(const BlockModel& model, Code code)
    : model_(model), avx2_(code == Code::kWidest && __builtin_cpu_supports("avx2")) {
  // Its stages hold part capacitors and flat gains only; an op-amp's pole or
  // input capacitance goes to BlockSolver, which stays exact.
  usable_ = model.flat_opamps;
  for (std::size_t s = 0; s < model.sections.size() && usable_; ++s) {
    std::optional<StageRoles> roles = SectionStage(model, model.sections[s]);
    if (roles) {
      stages_.emplace_back();
      stages_.back().roles = *roles;
    } else {
      usable_ = false;
    }
  }
  voltage_.assign(static_cast<std::size_t>(model.node_count), Voltage{});
  voltage_[kInput].re = Broadcast(1);
  // The gain is the product of the stages that lead from the output back to
  // the input, each taking the one before's output; other stages do not
  // reach it.
  chained_ = usable_;
  for (int node = model.output; chained_ && node != kInput;) {
    std::size_t s = 0;
    while (s < stages_.size() && stages_[s].roles.out != node) ++s;
    chained_ = s < stages_.size() && path_.size() < stages_.size();
    if (!chained_) break;
    path_.insert(path_.begin(), s);
    node = stages_[s].roles.input;
  }
  power_terms_.resize(path_.size());
  for (std::size_t s : path_) path_high_.push_back(stages_[s].roles.high_pass);
}

// Each stage's closed form, the same terms as the general solution's to
// rounding; a lane whose damping cancels too far is handed back.
void TrialSolver::Reactive(Stage& stage, const double* values) {
  const StageRoles& q = stage.roles;
  const FlatGainConductances<Lanes> g{stage.g1, stage.g2, stage.k};
  FlatGainStage<Lanes> t;
  FlatGainReactive(q.high_pass, g, Load(values, q.c1), Load(values, q.c2), t);
  stage.d0 = t.d0;
  stage.numerator = t.numerator;
  stage.d1 = t.d1;
  stage.d1_terms = Abs(t.first) + Abs(t.second);
  stage.d2 = t.d2;
  exact_ = Keep(exact_, Abs(stage.d1) >= kLeastDamping * stage.d1_terms);
}

void TrialSolver::PrepareAll(const double* values) {
  exact_ = Broadcast(usable_ ? 1 : 0);
  if (!usable_) return;
  const Lanes one = Broadcast(1);
  for (Stage& stage : stages_) {
    const StageRoles& q = stage.roles;
    FlatGainConductances<Lanes> g;
    FlatGainResistive(q.unity(), Load(values, q.r1), Load(values, q.r2),
                      q.unity() ? one : Load(values, q.r3), q.unity() ? one : Load(values, q.r4),
                      Load(values, q.opamp), g);
    stage.g1 = g.g1;
    stage.g2 = g.g2;
    stage.k = g.k;
    Reactive(stage, values);
  }
}

void TrialSolver::PrepareCapacitorsAll(const double* values) {
  exact_ = Broadcast(usable_ ? 1 : 0);
  if (!usable_) return;
  for (Stage& stage : stages_) Reactive(stage, values);
}

void TrialSolver::StableAll(double w_scale, bool* stable) const {
  for (int lane = 0; lane < kLanes; ++lane) stable[lane] = true;
  // Per stage, D(s) / D(0) in t = s / w_scale, 1 + trace t + det t^2: in
  // double for the quick yes, else again in long double.
  const Lanes one = Broadcast(1), zero = Broadcast(0), infinite = Broadcast(HUGE_VAL);
  for (const Stage& stage : stages_) {
    const Lanes traces = stage.d1 * w_scale / stage.d0;
    const Lanes dets = stage.d2 * w_scale * w_scale / stage.d0;
    // ClearlyHurwitzStable for the four lanes at once, the same comparisons.
    Lanes largest = traces > one ? traces : one;
    largest = dets > largest ? dets : largest;
    Lanes smallest = traces < one ? traces : one;
    smallest = dets < smallest ? dets : smallest;
    const LaneBits clear = (traces > zero) & (dets > zero) & (smallest >= 1e-9 * largest) &
                           (largest < infinite);
    for (int lane = 0; lane < kLanes; ++lane) {
      const double d0 = stage.d0[lane];
      if (!stable[lane] || clear[lane]) continue;
      const long double wide_d0 = d0;
      stable[lane] =
          HurwitzStable({1, stage.d1[lane] * static_cast<long double>(w_scale) / wide_d0,
                         stage.d2[lane] * static_cast<long double>(w_scale) * w_scale / wide_d0});
    }
  }
}

// Each stage's output from its input, in solving order; a lane whose value
// at s cancels too far is handed back.
template <typename W>
void TrialSolver::GainAll(const W& omega, Complex* gain) {
  for (const Stage& stage : stages_) {
    const StageRoles& q = stage.roles;
    const FlatGainStage<Lanes> t{stage.d0, {}, {}, stage.d1, stage.d2, stage.numerator};
    FlatGainAt<Lanes> h;
    FlatGainResponse(q.high_pass, t, omega, h);
    const Voltage& x = voltage_[q.input];
    const Lanes x_re = x.re, x_im = x.im;
    Voltage& y = voltage_[q.out];
    y.re = h.re * x_re - h.im * x_im;
    y.im = h.re * x_im + h.im * x_re;
    const Lanes terms = stage.d0 + omega * omega * stage.d2 + omega * stage.d1_terms;
    exact_ = Keep(exact_, Abs(h.real) + Abs(h.imag) >= kMostCancellation * terms);
  }
  for (int lane = 0; lane < kLanes; ++lane)
    gain[lane] = Complex(voltage_[model_.output].re[lane], voltage_[model_.output].im[lane]);
}

// Each stage on the path divided by its d0 (low-pass) or by d2 s^2
// (high-pass): H = K / (1 - c2 x^2 + j c1 x). Near resonance the two parts
// of the denominator are 1 / Q against 2 + the damping's terms: a lane
// whose ratio falls below kLeastPowerDamping goes to BlockSolver.
constexpr double kLeastPowerDamping = 1e-3;

void TrialSolver::PreparePowersAll() {
  const Lanes one = Broadcast(1);
  gain_squared_ = one;
  for (std::size_t i = 0; i < path_.size(); ++i) {
    const Stage& stage = stages_[path_[i]];
    const bool high = path_high_[i] != 0;
    const Lanes scale = high ? stage.d2 : stage.d0;
    PowerTerms& terms = power_terms_[i];
    terms.c2 = (high ? stage.d0 : stage.d2) / scale;
    const Lanes c1 = stage.d1 / scale;
    terms.c1_squared = c1 * c1;
    const Lanes k = stage.numerator / scale;
    gain_squared_ = gain_squared_ * (k * k);
    Lanes root;
    for (int lane = 0; lane < kLanes; ++lane) root[lane] = std::sqrt(terms.c2[lane]);
    exact_ = Keep(exact_, c1 >= kLeastPowerDamping * (2 * root + stage.d1_terms / scale));
  }
}

// The product of 1 / |1 - c2 x^2 + j c1 x|^2 = 1 / ((1 - c2 y)^2 + c1^2 y)
// over the path, with y = omega^2 for a low-pass stage and omega^-2 for a
// high-pass one; n frequencies side by side, whose chains of products
// overlap.
template <int n, bool divide>
void TrialSolver::PowerAll(const Lanes* omega2, const Lanes* inverse2, double* power) const {
  const PowerTerms* terms = power_terms_.data();
  const std::size_t stages = power_terms_.size();
  Lanes den[n];
  for (int k = 0; k < n; ++k) den[k] = Broadcast(1);
  for (std::size_t i = 0; i < stages; ++i) {
    const Lanes c2 = terms[i].c2, c1_squared = terms[i].c1_squared;
    const Lanes* y = path_high_[i] ? inverse2 : omega2;
    for (int k = 0; k < n; ++k) {
      const Lanes real = 1 - c2 * y[k];
      den[k] = den[k] * (real * real + c1_squared * y[k]);
    }
  }
  for (int k = 0; k < n; ++k) {
    const Lanes result = divide ? gain_squared_ / den[k] : den[k];
    std::memcpy(power + k * kLanes, &result, sizeof result);
  }
}

template <bool divide>
void TrialSolver::PowersOf(const PowerPoint* points, std::size_t count, double* power) const {
  constexpr int kTogether = 4;
  std::size_t k = 0;
  for (; k + kTogether <= count; k += kTogether) {
    Lanes omega2[kTogether], inverse2[kTogether];
    for (int j = 0; j < kTogether; ++j) {
      omega2[j] = Broadcast(points[k + j].omega2);
      inverse2[j] = Broadcast(points[k + j].inverse2);
    }
    PowerAll<kTogether, divide>(omega2, inverse2, power + k * kLanes);
  }
  for (; k < count; ++k) {
    const Lanes omega2 = Broadcast(points[k].omega2), inverse2 = Broadcast(points[k].inverse2);
    PowerAll<1, divide>(&omega2, &inverse2, power + k * kLanes);
  }
}

void TrialSolver::PreparePowers() {
  // Without a chain of stages from the input to the output, every lane goes
  // to BlockSolver.
  if (!chained_) exact_ = Lanes{};
  if (!chained_) return;
  if (avx2_)
    PreparePowersAvx2();
  else
    PreparePowersAll();
}
void TrialSolver::Power(const PowerPoint* points, std::size_t count, double* power) {
  if (avx2_)
    PowersAvx2(points, count, power);
  else
    PowersBase(points, count, power);
}
void TrialSolver::Power(const double* omega, double* power) {
  if (avx2_)
    PowerEachAvx2(omega, power);
  else
    PowerEachBase(omega, power);
}
void TrialSolver::PreparePowersAvx2() { PreparePowersAll(); }
void TrialSolver::PowersAvx2(const PowerPoint* points, std::size_t count, double* power) const {
  PowersOf<true>(points, count, power);
}
void TrialSolver::PowersBase(const PowerPoint* points, std::size_t count, double* power) const {
  PowersOf<true>(points, count, power);
}
void TrialSolver::PowerDenominators(const PowerPoint* points, std::size_t count, double* den) {
  if (avx2_)
    DenominatorsAvx2(points, count, den);
  else
    DenominatorsBase(points, count, den);
}
void TrialSolver::DenominatorsAvx2(const PowerPoint* points, std::size_t count, double* den) const {
  PowersOf<false>(points, count, den);
}
void TrialSolver::DenominatorsBase(const PowerPoint* points, std::size_t count, double* den) const {
  PowersOf<false>(points, count, den);
}
void TrialSolver::GainSquared(double* gain_squared) const {
  std::memcpy(gain_squared, &gain_squared_, sizeof gain_squared_);
}
void TrialSolver::PowerEachAll(const double* omega, double* power) const {
  const Lanes w = Load(omega, 0), omega2 = w * w, inverse2 = 1 / omega2;
  PowerAll<1, true>(&omega2, &inverse2, power);
}
void TrialSolver::PowerEachAvx2(const double* omega, double* power) const {
  PowerEachAll(omega, power);
}
void TrialSolver::PowerEachBase(const double* omega, double* power) const {
  PowerEachAll(omega, power);
}

void TrialSolver::Prepare(const double* values) {
  if (avx2_)
    PrepareAvx2(values);
  else
    PrepareAll(values);
}
void TrialSolver::Stable(double w_scale, bool* stable) const {
  if (avx2_)
    StableAvx2(w_scale, stable);
  else
    StableAll(w_scale, stable);
}
void TrialSolver::Gain(double omega, Complex* gain) {
  if (avx2_)
    GainAvx2(omega, gain);
  else
    GainAll(omega, gain);
}
void TrialSolver::Gain(const double* omega, Complex* gain) {
  if (avx2_)
    GainEachAvx2(omega, gain);
  else
    GainEachBase(omega, gain);
}
void TrialSolver::PrepareCapacitors(const double* values) {
  if (avx2_)
    PrepareCapacitorsAvx2(values);
  else
    PrepareCapacitorsAll(values);
}
void TrialSolver::PrepareAvx2(const double* values) { PrepareAll(values); }
void TrialSolver::PrepareCapacitorsAvx2(const double* values) { PrepareCapacitorsAll(values); }
void TrialSolver::StableAvx2(double w_scale, bool* stable) const { StableAll(w_scale, stable); }
void TrialSolver::GainAvx2(double omega, Complex* gain) { GainAll(omega, gain); }
void TrialSolver::GainEachAll(const double* omega, Complex* gain) {
  GainAll(Load(omega, 0), gain);
}
void TrialSolver::GainEachAvx2(const double* omega, Complex* gain) { GainEachAll(omega, gain); }
void TrialSolver::GainEachBase(const double* omega, Complex* gain) { GainEachAll(omega, gain); }

}  // namespace morvane::sim
