#include "sim/trials/trial_solver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <type_traits>

#include "sim/solve/hurwitz.h"
#include "sim/solve/lu_kernels.h"

// What a section's solve works out, and why it is cheap per set of values.
//
// A section's unknowns v satisfy (G + s P C Q^T) v = b + s P C w: G holds
// the resistors and op-amp rows, b the known voltages they bring in; each
// capacitor i, of value C_i, puts its current s C_i (q_i^T v - w_i) into the
// balance rows p_i, where q_i^T v is the part of its voltage solved here and
// w_i the known part outside (with sign). There are at most two of them.
//
// G does not depend on s, so it is factored once per set of values (Prepare),
// with x = G^-1 b, Y = G^-1 P and W = Q^T Y (k x k, k capacitors). Writing
// u = s C (w - Q^T v), minus the capacitor currents,
//   G v = b + P u                  so  v = x + Y u,
//   Q^T v = Q^T x + W u            so  (I + s W C) z = Q^T x + s W C w,
// with z = Q^T v: a system of size k at each frequency (AddCapacitors),
// then u = s C (w - z) and v = x + Y u, only where another section or the
// output reads v.
//
// The natural frequencies are the roots of det(G + s P C Q^T)
//   = det(G) det(I + s C Q^T G^-1 P) = det(G) det(I + s W C),
// a polynomial in s of degree k: 1 + trace(M) t (+ det(M) t^2) with
// t = s / w_scale and M = W C w_scale (Stable).

namespace morvane::sim {
namespace {

// A pivot of the fixed order may fall to this share of the largest entry
// below it before the lane counts as needing the full pivot search.
constexpr double kWeakestPivot = 0.25;
// A corrected voltage this far below the terms it is made of has lost more
// digits to cancellation than a window test may spend.
constexpr double kMostCancellation = 1e-4;
// The capacitors' own system must not be this close to singular.
constexpr double kSmallestDeterminant = 1e-6;
// A stage's damping term d1 this far below the terms it is the sum of
// leaves its sign, so its stability, to rounding.
constexpr double kLeastDamping = 1e-9;
// Where a stage keeps its per-lane figures in Plan::coefficients.
enum StageFigure { kD0, kD1, kD2, kD1Terms, kNumerator, kStageFigures };

// The helpers take and give vectors by value: always inlined, they are
// compiled for the caller's instruction set, and no vector crosses a call,
// so the warning that a four-lane vector passed without AVX has another
// calling convention does not apply to them.
#pragma GCC diagnostic ignored "-Wpsabi"

template <int L>
struct LaneBits;
template <>
struct LaneBits<2> {
  using type = long long __attribute__((vector_size(2 * sizeof(long long))));
};
template <>
struct LaneBits<4> {
  using type = long long __attribute__((vector_size(4 * sizeof(long long))));
};

template <typename Lanes>
[[gnu::always_inline]] inline Lanes Broadcast(double x) {
  return Lanes{} + x;
}
// Clears the sign bits: one vector instruction, where a comparison and a
// blend would take several.
template <typename Lanes>
[[gnu::always_inline]] inline Lanes Abs(const Lanes& a) {
  using Bits = typename LaneBits<sizeof(Lanes) / sizeof(double)>::type;
  return reinterpret_cast<Lanes>(reinterpret_cast<Bits>(a) & (Bits{} + 0x7fffffffffffffffLL));
}
// The flags of the lanes where `kept` holds; 0 elsewhere. Comparisons with
// NaN are false, so a NaN clears its lane.
template <typename Lanes, typename Condition>
[[gnu::always_inline]] inline Lanes Keep(const Lanes& flags, const Condition& kept) {
  return kept ? flags : Lanes{};
}
template <typename Lanes>
[[gnu::always_inline]] inline Lanes Load(const double* values) {
  Lanes v;
  std::memcpy(&v, values, sizeof v);
  return v;
}

template <typename Lanes>
[[gnu::always_inline]] inline void Clear(std::vector<Lanes, LaneAllocator<Lanes>>& v) {
  for (Lanes& x : v) x = Lanes{};
}

}  // namespace

template <int L>
TrialSolver<L>::TrialSolver(const BlockModel& model) : model_(model) {
  // Its plan holds part capacitors and flat gains only; an op-amp's pole or
  // input capacitance goes to BlockSolver, which stays exact.
  if (!model.flat_opamps) usable_ = false;
  section_of_.assign(static_cast<std::size_t>(model.node_count), -1);
  local_.assign(static_cast<std::size_t>(model.node_count), -1);
  for (std::size_t s = 0; s < model.sections.size(); ++s) {
    const Section& section = model.sections[s];
    if (section.capacitors > 2) usable_ = false;
    for (std::size_t i = 0; i < section.nodes.size(); ++i) {
      section_of_[section.nodes[i]] = static_cast<int>(s);
      local_[section.nodes[i]] = static_cast<int>(i);
    }
  }
  for (std::size_t s = 0; s < model.sections.size() && usable_; ++s) {
    std::vector<double> weight;
    std::vector<int> order = NominalRowOrder(model.sections[s], weight);
    if (order.empty()) {
      usable_ = false;
    } else {
      plans_.push_back(PlanOf(model.sections[s], order));
      Plan& plan = plans_.back();
      for (int k = 0; k < static_cast<int>(order.size()); ++k)
        plan.row_weight[k] = weight[order[k]];
      plan.stage = SectionStage(model, model.sections[s]);
      if (plan.stage) plan.coefficients.assign(kStageFigures, Lanes{});
    }
  }
  re_.assign(static_cast<std::size_t>(model.node_count), Lanes{});
  im_.assign(static_cast<std::size_t>(model.node_count), Lanes{});
  re_[kInput] = Broadcast<Lanes>(1);
}

template <int L>
typename TrialSolver<L>::Plan TrialSolver<L>::PlanOf(const Section& section,
                                                     const std::vector<int>& row_order) const {
  const int s = section_of_[section.nodes.front()];
  const int n = static_cast<int>(section.nodes.size());
  std::vector<int> position(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) position[row_order[k]] = k;
  auto inside = [&](int node) { return section_of_[node] == s; };
  auto balance = [&](int node) { return inside(node) && model_.driver[node] < 0; };
  Plan plan;
  plan.n = n;
  plan.nodes = section.nodes;
  // Adds sign * y * V(node) to the row's left side, or moves it to the right.
  auto term = [&](int local_row, int node, double sign) {
    int row = position[local_row], slot = static_cast<int>(plan.slots.size()) - 1;
    if (inside(node))
      plan.matrix_terms.push_back({row * n + local_[node], row, node, slot, sign});
    else
      plan.rhs_terms.push_back({-1, row, node, slot, -sign});
  };
  for (int index : section.admittances) {
    const Admittance& y = model_.admittances[index];
    if (y.capacitor) {
      // Rows: the current balance at each end that is this section's own
      // balance node; columns: the ends solved here; the rest is known.
      Capacitor c;
      c.part = y.part;
      for (auto [node, sign] : {std::pair{y.a, 1.0}, std::pair{y.b, -1.0}}) {
        if (balance(node)) {
          c.rows[c.row_count] = position[local_[node]];
          c.row_sign[c.row_count++] = sign;
        }
        if (inside(node)) {
          c.columns[c.column_count] = local_[node];
          c.column_sign[c.column_count++] = sign;
        } else {
          c.outside[c.outside_count] = node;
          c.outside_sign[c.outside_count++] = -sign;
        }
      }
      plan.capacitors.push_back(c);
      continue;
    }
    plan.slots.push_back(
        {y.part < 0 ? Kind::kFixed : Kind::kResistor, y.part, y.fixed_conductance});
    for (auto [end_node, other] : {std::pair{y.a, y.b}, std::pair{y.b, y.a}}) {
      if (!balance(end_node)) continue;
      term(local_[end_node], end_node, 1);
      term(local_[end_node], other, -1);
    }
  }
  for (int index : section.sources) {
    // out / A - plus + minus = 0: the source row in the size of a voltage.
    const ControlledSource& source = model_.sources[index];
    int row = local_[source.out];
    plan.slots.push_back({Kind::kInverseGain, source.part, 0});
    term(row, source.out, 1);
    plan.slots.push_back({Kind::kOne, -1, 1});
    term(row, source.plus, -1);
    term(row, source.minus, 1);
  }
  const std::size_t size = static_cast<std::size_t>(n), k = plan.capacitors.size();
  plan.y.assign(plan.slots.size(), Lanes{});
  plan.lu.assign(size * size, Lanes{});
  for (int r = 0; r < n; ++r)
    if (model_.driver[plan.nodes[r]] >= 0 || plan.nodes[r] == model_.output)
      plan.passed_on.push_back(r);
  plan.row_weight.assign(size, 1);
  plan.inverse_pivot.assign(size, Lanes{});
  plan.columns.assign(k * size, Lanes{});
  plan.w.assign(k * k, Lanes{});
  plan.c.assign(k, Lanes{});
  plan.re.assign(size, Lanes{});
  plan.im.assign(size, Lanes{});
  return plan;
}

// The row order partial pivoting picks for the nominal values: near them
// it stays a good order, and each lane checks that it does.
template <int L>
std::vector<int> TrialSolver<L>::NominalRowOrder(const Section& section,
                                                 std::vector<double>& weight) const {
  const int n = static_cast<int>(section.nodes.size());
  std::vector<int> identity(static_cast<std::size_t>(n));
  std::iota(identity.begin(), identity.end(), 0);
  Plan plan = PlanOf(section, identity);
  std::vector<double> g(static_cast<std::size_t>(n * n), 0), lu(g.size()), scale(identity.size()),
      inverse(identity.size());
  std::vector<int> pivot(identity.size());
  for (const Term& t : plan.matrix_terms) {
    const Slot& slot = plan.slots[t.slot];
    double y = slot.kind == Kind::kResistor || slot.kind == Kind::kInverseGain
                   ? 1 / model_.nominal[slot.part]
                   : slot.fixed;
    g[t.index] += t.sign * y;
  }
  double determinant = 0;
  if (!lu::Factor<0>(n, g.data(), lu.data(), scale.data(), pivot.data(), inverse.data(),
                     determinant))
    return {};
  std::vector<int> order = identity;
  for (int k = 0; k < n; ++k) std::swap(order[k], order[pivot[k]]);
  weight = scale;  // per row as assembled: 1 / its largest entry
  return order;
}

template <int L>
template <int N>
void TrialSolver<L>::PrepareSized(Plan& plan, const double* values) {
  const int n = N > 0 ? N : plan.n;
  for (std::size_t k = 0; k < plan.slots.size(); ++k) {
    const Slot& slot = plan.slots[k];
    plan.y[k] = slot.kind == Kind::kResistor || slot.kind == Kind::kInverseGain
                    ? 1.0 / Load<Lanes>(&values[slot.part * kLanes])
                    : Broadcast<Lanes>(slot.fixed);
  }
  Lanes* a = plan.lu.data();
  Clear(plan.lu);
  for (const Term& t : plan.matrix_terms) a[t.index] += t.sign * plan.y[t.slot];
  // Elimination in the fixed order. Each lane checks its pivots against
  // the entries below them, the rows weighed by the nominal row sizes, as
  // the full solver weighs them by their own.
  Lanes exact = exact_;
  for (int k = 0; k < n; ++k) {
    Lanes size = Abs(a[k * n + k]) * plan.row_weight[k];
    exact = Keep(exact, size >= Broadcast<Lanes>(lu::kSmallestPivot));
    for (int i = k + 1; i < n; ++i)
      exact = Keep(exact, size >= (kWeakestPivot * plan.row_weight[i]) * Abs(a[i * n + k]));
    Lanes inverse = 1.0 / a[k * n + k];
    plan.inverse_pivot[k] = inverse;
    for (int i = k + 1; i < n; ++i) {
      Lanes factor = a[i * n + k] * inverse;
      a[i * n + k] = factor;
      for (int j = k + 1; j < n; ++j) a[i * n + j] -= factor * a[k * n + j];
    }
  }
  exact_ = exact;
  // Y = G^-1 P column by column, then W = Q^T Y.
  const int caps = static_cast<int>(plan.capacitors.size());
  Lanes own[2][N > 0 ? N : 1];
  Lanes* columns[2] = {N > 0 ? own[0] : plan.columns.data(),
                       N > 0 ? own[1] : plan.columns.data() + n};
  for (int i = 0; i < caps; ++i) {
    const Capacitor& cap = plan.capacitors[i];
    for (int r = 0; r < n; ++r) columns[i][r] = Lanes{};
    for (int r = 0; r < cap.row_count; ++r)
      columns[i][cap.rows[r]] = Broadcast<Lanes>(cap.row_sign[r]);
    plan.c[i] = Load<Lanes>(&values[cap.part * kLanes]);
  }
  if (caps == 2) {
    Substitute<N>(plan, {columns[0], columns[1]});
  } else if (caps == 1) {
    Substitute<N>(plan, {columns[0]});
  }
  if constexpr (N > 0)
    for (int i = 0; i < caps; ++i)
      std::memcpy(&plan.columns[static_cast<std::size_t>(i * n)], own[i], sizeof own[i]);
  for (int i = 0; i < caps; ++i)
    for (int j = 0; j < caps; ++j) {
      const Capacitor& cap = plan.capacitors[i];
      Lanes w{};
      for (int q = 0; q < cap.column_count; ++q)
        w += cap.column_sign[q] * plan.columns[j * n + cap.columns[q]];
      plan.w[i * caps + j] = w;
    }
}

// v := U^-1 L^-1 v for each of the V vectors, rows in the fixed order. The
// vectors are taken side by side: each substitution is a chain of dependent
// steps, and two chains at once keep the arithmetic units busy. For a size
// known at compile time the callers hand in arrays of their own, which the
// compiler knows apart from the factors and may keep in registers.
template <int L>
template <int N, int V>
void TrialSolver<L>::Substitute(const Plan& plan, Lanes* const (&v)[V]) {
  const int n = N > 0 ? N : plan.n;
  const Lanes* a = plan.lu.data();
  for (int r = 1; r < n; ++r)
    for (int j = 0; j < r; ++j)
      for (int k = 0; k < V; ++k) v[k][r] -= a[r * n + j] * v[k][j];
  for (int r = n - 1; r >= 0; --r) {
    for (int j = r + 1; j < n; ++j)
      for (int k = 0; k < V; ++k) v[k][r] -= a[r * n + j] * v[k][j];
    for (int k = 0; k < V; ++k) v[k][r] *= plan.inverse_pivot[r];
  }
}

// The stage's closed form (FlatGainTerms), the same terms as the general
// solution's to rounding; a lane whose damping or whose value at s cancels
// too far is handed back.
template <int L>
void TrialSolver<L>::PrepareStage(Plan& plan, const double* values) {
  const StageRoles& q = *plan.stage;
  const Lanes one = Broadcast<Lanes>(1);
  auto at = [&](int part) { return &values[part * kLanes]; };
  FlatGainStage<Lanes> t;
  FlatGainTerms(q.high_pass, q.unity(), Load<Lanes>(at(q.r1)), Load<Lanes>(at(q.r2)),
                Load<Lanes>(at(q.c1)), Load<Lanes>(at(q.c2)),
                q.unity() ? one : Load<Lanes>(at(q.r3)), q.unity() ? one : Load<Lanes>(at(q.r4)),
                Load<Lanes>(at(q.opamp)), t);
  Lanes* f = plan.coefficients.data();
  f[kD0] = t.d0;
  f[kNumerator] = t.numerator;
  f[kD1] = t.d1;
  f[kD1Terms] = Abs(t.first) + Abs(t.second);
  f[kD2] = t.d2;
  exact_ = Keep(exact_, Abs(f[kD1]) >= kLeastDamping * f[kD1Terms]);
}

template <int L>
void TrialSolver<L>::SolveStage(Plan& plan, double omega) {
  const StageRoles& q = *plan.stage;
  const Lanes* f = plan.coefficients.data();
  const FlatGainStage<Lanes> t{f[kD0], {}, {}, f[kD1], f[kD2], f[kNumerator]};
  FlatGainAt<Lanes> h;
  FlatGainResponse(q.high_pass, t, omega, h);
  const Lanes x_re = re_[q.input], x_im = im_[q.input];
  re_[q.out] = h.re * x_re - h.im * x_im;
  im_[q.out] = h.re * x_im + h.im * x_re;
  const Lanes terms = f[kD0] + omega * omega * f[kD2] + omega * f[kD1Terms];
  exact_ = Keep(exact_, Abs(h.real) + Abs(h.imag) >= kMostCancellation * terms);
}

template <int L>
void TrialSolver<L>::PrepareAll(const double* values) {
  exact_ = Broadcast<Lanes>(usable_ ? 1 : 0);
  if (!usable_) return;
  for (Plan& plan : plans_) {
    if (plan.stage) {
      PrepareStage(plan, values);
      continue;
    }
    lu::WithSize(
        plan.n, [&](auto size)
                    __attribute__((always_inline)) { PrepareSized<size()>(plan, values); });
  }
}

template <int L>
void TrialSolver<L>::StableAll(double w_scale, bool* stable) const {
  for (int lane = 0; lane < kLanes; ++lane) stable[lane] = true;
  // Per section, 1 + trace(M) t + det(M) t^2 with M = W C w_scale (see the
  // top of the file): in double for the quick yes, else again in long double.
  for (const Plan& plan : plans_) {
    const std::size_t k = plan.capacitors.size();
    if (k == 0) continue;
    if (plan.stage) {
      // The same polynomial, D(s) / D(0) in t = s / w_scale.
      const Lanes* f = plan.coefficients.data();
      const Lanes traces = f[kD1] * w_scale / f[kD0];
      const Lanes dets = f[kD2] * w_scale * w_scale / f[kD0];
      for (int lane = 0; lane < kLanes; ++lane) {
        const double d0 = f[kD0][lane];
        if (!stable[lane] || ClearlyHurwitzStable(traces[lane], dets[lane], true)) continue;
        const long double wide_d0 = d0;
        stable[lane] =
            HurwitzStable({1, f[kD1][lane] * static_cast<long double>(w_scale) / wide_d0,
                           f[kD2][lane] * static_cast<long double>(w_scale) * w_scale / wide_d0});
      }
      continue;
    }
    const LaneVectors& w = plan.w;
    const LaneVectors& c = plan.c;
    for (int lane = 0; lane < kLanes; ++lane) {
      double trace = w[0][lane] * c[0][lane] * w_scale;
      double det = 0;
      if (k == 2) {
        double second = w[3][lane] * c[1][lane] * w_scale;
        det =
            trace * second - w[1][lane] * w[2][lane] * c[0][lane] * c[1][lane] * w_scale * w_scale;
        trace += second;
      }
      if (!stable[lane] || ClearlyHurwitzStable(trace, det, k == 2)) continue;
      long double wide_trace = static_cast<long double>(w[0][lane]) * c[0][lane] * w_scale;
      long double wide_det = 0;
      if (k == 2) {
        long double second = static_cast<long double>(w[3][lane]) * c[1][lane] * w_scale;
        long double cross = static_cast<long double>(w[1][lane]) * w[2][lane] * c[0][lane] *
                            c[1][lane] * w_scale * w_scale;
        wide_det = wide_trace * second - cross;
        wide_trace += second;
      }
      stable[lane] = HurwitzStable({1, wide_trace, wide_det});
    }
  }
}

template <int L>
template <int N>
void TrialSolver<L>::SolveSized(Plan& plan, double omega) {
  const int n = N > 0 ? N : plan.n;
  Lanes own[2][N > 0 ? N : 1];
  Lanes* re = N > 0 ? own[0] : plan.re.data();
  Lanes* im = N > 0 ? own[1] : plan.im.data();
  for (int r = 0; r < n; ++r) re[r] = im[r] = Lanes{};
  for (const Term& t : plan.rhs_terms) {
    Lanes g = t.sign * plan.y[t.slot];
    re[t.row] += g * re_[t.node];
    im[t.row] += g * im_[t.node];
  }
  // x = G^-1 b, real and imaginary parts alike.
  Substitute<N>(plan, {re, im});
  if (!plan.capacitors.empty()) AddCapacitors<N>(plan, omega, re, im);
  for (int r : plan.passed_on) {
    re_[plan.nodes[r]] = re[r];
    im_[plan.nodes[r]] = im[r];
  }
}

// z = (I + s W C)^-1 (Q^T x + s W C w), u = s C (w - z), v = x + Y u at
// s = j omega (see the top of the file); x comes in as the section's
// solution and leaves as v.
template <int L>
template <int N>
void TrialSolver<L>::AddCapacitors(Plan& plan, double omega, Lanes* re, Lanes* im) {
  const int n = N > 0 ? N : plan.n;
  const int k = static_cast<int>(plan.capacitors.size());
  // Per capacitor: omega C; s C w; the right-hand side Q^T x + s W C w; z.
  Lanes omega_c[2], scw_re[2], scw_im[2], rhs_re[2], rhs_im[2], z_re[2], z_im[2];
  for (int i = 0; i < k; ++i) {
    const Capacitor& cap = plan.capacitors[i];
    Lanes outside_re{};
    Lanes outside_im{};
    for (int o = 0; o < cap.outside_count; ++o) {
      outside_re += cap.outside_sign[o] * re_[cap.outside[o]];
      outside_im += cap.outside_sign[o] * im_[cap.outside[o]];
    }
    omega_c[i] = omega * plan.c[i];
    scw_re[i] = -omega_c[i] * outside_im;
    scw_im[i] = omega_c[i] * outside_re;
    rhs_re[i] = Lanes{};
    rhs_im[i] = Lanes{};
    for (int q = 0; q < cap.column_count; ++q) {
      rhs_re[i] += cap.column_sign[q] * re[cap.columns[q]];
      rhs_im[i] += cap.column_sign[q] * im[cap.columns[q]];
    }
  }
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j) {
      rhs_re[i] += plan.w[i * k + j] * scw_re[j];
      rhs_im[i] += plan.w[i * k + j] * scw_im[j];
    }
  Lanes exact = exact_;
  if (k == 1) {
    // z = rhs / (1 + j A)
    Lanes a = plan.w[0] * omega_c[0];
    Lanes norm = 1 + a * a;
    Lanes inverse_re = 1 / norm;
    Lanes inverse_im = -a / norm;
    z_re[0] = rhs_re[0] * inverse_re - rhs_im[0] * inverse_im;
    z_im[0] = rhs_re[0] * inverse_im + rhs_im[0] * inverse_re;
  } else {
    // I + s W C = [1 + jA, jB; jC, 1 + jD]: det = (1 - AD + BC) + j(A + D).
    Lanes a = plan.w[0] * omega_c[0];
    Lanes b = plan.w[1] * omega_c[1];
    Lanes c = plan.w[2] * omega_c[0];
    Lanes d = plan.w[3] * omega_c[1];
    Lanes det_re = (1 - a * d) + b * c;
    Lanes det_im = a + d;
    Lanes diagonal = Abs(1 - a * d) + Abs(a + d);
    Lanes off = Abs(b * c);
    exact = Keep(exact, Abs(det_re) + Abs(det_im) >= kSmallestDeterminant * (diagonal + off));
    Lanes norm = det_re * det_re + det_im * det_im;
    Lanes inverse_re = det_re / norm;
    Lanes inverse_im = -det_im / norm;
    // Cramer's rule: z0 = (rhs0 (1 + jD) - jB rhs1) / det, z1 = ((1 + jA) rhs1 - jC rhs0) / det.
    Lanes first_re = rhs_re[0] - d * rhs_im[0] + b * rhs_im[1];
    Lanes first_im = rhs_im[0] + d * rhs_re[0] - b * rhs_re[1];
    Lanes second_re = rhs_re[1] - a * rhs_im[1] + c * rhs_im[0];
    Lanes second_im = rhs_im[1] + a * rhs_re[1] - c * rhs_re[0];
    z_re[0] = first_re * inverse_re - first_im * inverse_im;
    z_im[0] = first_re * inverse_im + first_im * inverse_re;
    z_re[1] = second_re * inverse_re - second_im * inverse_im;
    z_im[1] = second_re * inverse_im + second_im * inverse_re;
  }
  // u = s C w - j omega C z.
  Lanes u_re[2], u_im[2];
  for (int i = 0; i < k; ++i) {
    u_re[i] = scw_re[i] + omega_c[i] * z_im[i];
    u_im[i] = scw_im[i] - omega_c[i] * z_re[i];
  }
  // Only the voltages other sections or the block's output take matter.
  for (int r : plan.passed_on) {
    Lanes parts = Abs(re[r]) + Abs(im[r]);
    for (int i = 0; i < k; ++i) {
      Lanes y = plan.columns[i * n + r];
      Lanes add_re = y * u_re[i];
      Lanes add_im = y * u_im[i];
      re[r] += add_re;
      im[r] += add_im;
      parts += Abs(add_re) + Abs(add_im);
    }
    exact = Keep(exact, Abs(re[r]) + Abs(im[r]) >= kMostCancellation * parts);
  }
  exact_ = exact;
}

template <int L>
void TrialSolver<L>::GainAll(double omega, Complex* gain) {
  for (Plan& plan : plans_) {
    if (plan.stage) {
      SolveStage(plan, omega);
      continue;
    }
    lu::WithSize(
        plan.n, [&](auto size) __attribute__((always_inline)) { SolveSized<size()>(plan, omega); });
  }
  for (int lane = 0; lane < kLanes; ++lane)
    gain[lane] = Complex(re_[model_.output][lane], im_[model_.output][lane]);
}

int WidestTrialLanes() {
  static const int lanes = __builtin_cpu_supports("avx2") ? 4 : 2;
  return lanes;
}

template <>
void TrialSolver<2>::Prepare(const double* values) {
  PrepareAll(values);
}
template <>
void TrialSolver<2>::Stable(double w_scale, bool* stable) const {
  StableAll(w_scale, stable);
}
template <>
void TrialSolver<2>::Gain(double omega, Complex* gain) {
  GainAll(omega, gain);
}
template <>
[[gnu::target("avx2")]] void TrialSolver<4>::Prepare(const double* values) {
  PrepareAll(values);
}
template <>
[[gnu::target("avx2")]] void TrialSolver<4>::Stable(double w_scale, bool* stable) const {
  StableAll(w_scale, stable);
}
template <>
[[gnu::target("avx2")]] void TrialSolver<4>::Gain(double omega, Complex* gain) {
  GainAll(omega, gain);
}

template class TrialSolver<2>;
template class TrialSolver<4>;

}  // namespace morvane::sim
