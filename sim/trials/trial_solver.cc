#include "sim/trials/trial_solver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "sim/solve/block_solver.h"
#include "sim/solve/lu_kernels.h"

namespace morvane::sim {
namespace {

constexpr int L = TrialSolver::kLanes;
using Lanes = TrialSolver::Lanes;

// A pivot of the fixed order may fall to this share of the largest entry
// below it before the lane counts as needing the full pivot search.
constexpr double kWeakestPivot = 0.25;
// A corrected voltage this far below the terms it is made of has lost more
// digits to cancellation than a window test may spend.
constexpr double kMostCancellation = 1e-4;
// The capacitors' own system must not be this close to singular.
constexpr double kSmallestDeterminant = 1e-6;

// A quick yes for the common case of the Hurwitz test on 1 + a t + b t^2:
// both positive and neither small enough to count as absent or as zero.
bool ClearlyStable(double a, double b, bool quadratic) {
  if (!(a > 0) || (quadratic && !(b > 0))) return false;
  double largest = std::max({1.0, a, quadratic ? b : 0.0});
  double smallest = std::min({1.0, a, quadratic ? b : 1.0});
  return smallest >= 1e-9 * largest && std::isfinite(largest);
}

Lanes Broadcast(double x) { return Lanes{} + x; }
using Bits = long long __attribute__((vector_size(sizeof(Lanes))));
// Clears the sign bits: one vector instruction, where a comparison and a
// blend would take several.
Lanes Abs(Lanes a) { return reinterpret_cast<Lanes>(reinterpret_cast<Bits>(a) & (Bits{} + 0x7fffffffffffffffLL)); }
// The flags of the lanes where `kept` holds; 0 elsewhere. Comparisons with
// NaN are false, so a NaN clears its lane.
template <typename Condition>
Lanes Keep(Lanes flags, Condition kept) {
  return kept ? flags : Lanes{};
}
Lanes Load(const double* values) {
  Lanes v;
  std::memcpy(&v, values, sizeof v);
  return v;
}

}  // namespace

TrialSolver::TrialSolver(const BlockModel& model) : model_(model) {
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
      for (int k = 0; k < static_cast<int>(order.size()); ++k) plans_.back().row_weight[k] = weight[order[k]];
    }
  }
  re_.assign(static_cast<std::size_t>(model.node_count), Lanes{});
  im_.assign(static_cast<std::size_t>(model.node_count), Lanes{});
  re_[kInput] = Broadcast(1);
}

TrialSolver::Plan TrialSolver::PlanOf(const Section& section, const std::vector<int>& row_order) const {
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
    if (inside(node)) plan.matrix_terms.push_back({row * n + local_[node], row, node, slot, sign});
    else plan.rhs_terms.push_back({-1, row, node, slot, -sign});
  };
  for (int index : section.admittances) {
    const Admittance& y = model_.admittances[index];
    if (y.capacitor) {
      // Rows: the current balance at each end that is this section's own
      // balance node; columns: the ends solved here; the rest is known.
      Capacitor c;
      c.part = y.part;
      for (auto [node, sign] : {std::pair{y.a, 1.0}, std::pair{y.b, -1.0}}) {
        if (balance(node)) c.rows[c.row_count] = position[local_[node]], c.row_sign[c.row_count++] = sign;
        if (inside(node)) c.columns[c.column_count] = local_[node], c.column_sign[c.column_count++] = sign;
        else c.outside[c.outside_count] = node, c.outside_sign[c.outside_count++] = -sign;
      }
      plan.capacitors.push_back(c);
      continue;
    }
    plan.slots.push_back({y.part < 0 ? Kind::Fixed : Kind::Resistor, y.part, y.fixed_conductance});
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
    plan.slots.push_back({Kind::InverseGain, source.part, 0});
    term(row, source.out, 1);
    plan.slots.push_back({Kind::One, -1, 1});
    term(row, source.plus, -1);
    term(row, source.minus, 1);
  }
  const std::size_t size = static_cast<std::size_t>(n), k = plan.capacitors.size();
  plan.y.assign(plan.slots.size(), Lanes{});
  plan.lu.assign(size * size, Lanes{});
  for (int r = 0; r < n; ++r)
    if (model_.driver[plan.nodes[r]] >= 0 || plan.nodes[r] == model_.output) plan.passed_on.push_back(r);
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
std::vector<int> TrialSolver::NominalRowOrder(const Section& section, std::vector<double>& weight) const {
  const int n = static_cast<int>(section.nodes.size());
  std::vector<int> identity(static_cast<std::size_t>(n));
  std::iota(identity.begin(), identity.end(), 0);
  Plan plan = PlanOf(section, identity);
  std::vector<double> g(static_cast<std::size_t>(n * n), 0), lu(g.size()), scale(identity.size()), inverse(identity.size());
  std::vector<int> pivot(identity.size());
  for (const Term& t : plan.matrix_terms) {
    const Slot& slot = plan.slots[t.slot];
    double y = slot.kind == Kind::Resistor || slot.kind == Kind::InverseGain ? 1 / model_.nominal[slot.part] : slot.fixed;
    g[t.index] += t.sign * y;
  }
  double determinant = 0;
  if (!lu::Factor<0>(n, g.data(), lu.data(), scale.data(), pivot.data(), inverse.data(), determinant)) return {};
  std::vector<int> order = identity;
  for (int k = 0; k < n; ++k) std::swap(order[k], order[pivot[k]]);
  weight = scale;  // per row as assembled: 1 / its largest entry
  return order;
}

void TrialSolver::PrepareSection(Plan& plan, const double* values) {
  lu::WithSize(plan.n, [&](auto size) { PrepareSized<size()>(plan, values); });
}

template <int N>
void TrialSolver::PrepareSized(Plan& plan, const double* values) {
  const int n = N > 0 ? N : plan.n;
  for (std::size_t k = 0; k < plan.slots.size(); ++k) {
    const Slot& slot = plan.slots[k];
    plan.y[k] = slot.kind == Kind::Resistor || slot.kind == Kind::InverseGain ? 1.0 / Load(&values[slot.part * L])
                                                                              : Broadcast(slot.fixed);
  }
  Lanes* a = plan.lu.data();
  std::fill(plan.lu.begin(), plan.lu.end(), Lanes{});
  for (const Term& t : plan.matrix_terms) a[t.index] += t.sign * plan.y[t.slot];
  // Elimination in the fixed order. Each lane checks its pivots against
  // the entries below them, the rows weighed by the nominal row sizes, as
  // the full solver weighs them by their own.
  Lanes exact = exact_;
  for (int k = 0; k < n; ++k) {
    Lanes size = Abs(a[k * n + k]) * plan.row_weight[k];
    exact = Keep(exact, size >= Broadcast(lu::kSmallestPivot));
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
  for (int i = 0; i < caps; ++i) {
    const Capacitor& cap = plan.capacitors[i];
    Lanes* column = &plan.columns[static_cast<std::size_t>(i * n)];
    std::fill(column, column + n, Lanes{});
    for (int r = 0; r < cap.row_count; ++r) column[cap.rows[r]] = Broadcast(cap.row_sign[r]);
    Substitute<N>(plan, column);
    plan.c[i] = Load(&values[cap.part * L]);
  }
  for (int i = 0; i < caps; ++i)
    for (int j = 0; j < caps; ++j) {
      const Capacitor& cap = plan.capacitors[i];
      Lanes w{};
      for (int q = 0; q < cap.column_count; ++q) w += cap.column_sign[q] * plan.columns[j * n + cap.columns[q]];
      plan.w[i * caps + j] = w;
    }
}

// v := U^-1 L^-1 v, rows in the fixed order.
template <int N>
void TrialSolver::Substitute(const Plan& plan, Lanes* v) {
  const int n = N > 0 ? N : plan.n;
  const Lanes* a = plan.lu.data();
  for (int r = 1; r < n; ++r)
    for (int j = 0; j < r; ++j) v[r] -= a[r * n + j] * v[j];
  for (int r = n - 1; r >= 0; --r) {
    for (int j = r + 1; j < n; ++j) v[r] -= a[r * n + j] * v[j];
    v[r] *= plan.inverse_pivot[r];
  }
}

void TrialSolver::Prepare(const double* values) {
  exact_ = Broadcast(usable_ ? 1 : 0);
  if (!usable_) return;
  for (Plan& plan : plans_) PrepareSection(plan, values);
}

void TrialSolver::Stable(double w_scale, bool* stable) const {
  std::fill(stable, stable + L, true);
  // det(G + s P C Q^T) = det(G) det(I + s W C): the natural frequencies are
  // the roots of the small determinant, here in t = s / w_scale.
  for (const Plan& plan : plans_) {
    const std::size_t k = plan.capacitors.size();
    if (k == 0) continue;
    for (int l = 0; l < L; ++l) {
      double qa = plan.w[0][l] * plan.c[0][l] * w_scale, qb = 0;
      if (k == 2) {
        double qd = plan.w[3][l] * plan.c[1][l] * w_scale;
        qb = qa * qd - plan.w[1][l] * plan.w[2][l] * plan.c[0][l] * plan.c[1][l] * w_scale * w_scale;
        qa += qd;
      }
      if (!stable[l] || ClearlyStable(qa, qb, k == 2)) continue;
      long double a = static_cast<long double>(plan.w[0][l]) * plan.c[0][l] * w_scale, b = 0;
      if (k == 2) {
        long double d = static_cast<long double>(plan.w[3][l]) * plan.c[1][l] * w_scale;
        long double cross = static_cast<long double>(plan.w[1][l]) * plan.w[2][l] * plan.c[0][l] * plan.c[1][l] *
                            w_scale * w_scale;
        b = a * d - cross;
        a += d;
      }
      stable[l] = QuadraticHurwitzStable(1, a, b);
    }
  }
}

void TrialSolver::SolveSection(Plan& plan, double omega) {
  lu::WithSize(plan.n, [&](auto size) { SolveSized<size()>(plan, omega); });
}

template <int N>
void TrialSolver::SolveSized(Plan& plan, double omega) {
  Lanes* re = plan.re.data();
  Lanes* im = plan.im.data();
  std::fill(plan.re.begin(), plan.re.end(), Lanes{});
  std::fill(plan.im.begin(), plan.im.end(), Lanes{});
  for (const Term& t : plan.rhs_terms) {
    Lanes g = t.sign * plan.y[t.slot];
    re[t.row] += g * re_[t.node];
    im[t.row] += g * im_[t.node];
  }
  // x = G^-1 b, real and imaginary parts alike.
  Substitute<N>(plan, re);
  Substitute<N>(plan, im);
  if (!plan.capacitors.empty()) AddCapacitors<N>(plan, omega);
  for (int r : plan.passed_on) re_[plan.nodes[r]] = re[r], im_[plan.nodes[r]] = im[r];
}

// With u = s C (w - Q^T v): v = x + Y u, where (I + s W C) Q^T v = Q^T x + s W C w.
template <int N>
void TrialSolver::AddCapacitors(Plan& plan, double omega) {
  const int n = N > 0 ? N : plan.n;
  const int k = static_cast<int>(plan.capacitors.size());
  Lanes* re = plan.re.data();
  Lanes* im = plan.im.data();
  Lanes swr[2], swi[2], rr[2], ri[2], zr[2], zi[2], wc[2];
  for (int i = 0; i < k; ++i) {
    const Capacitor& cap = plan.capacitors[i];
    Lanes kr{}, ki{};
    for (int o = 0; o < cap.outside_count; ++o)
      kr += cap.outside_sign[o] * re_[cap.outside[o]], ki += cap.outside_sign[o] * im_[cap.outside[o]];
    wc[i] = omega * plan.c[i];
    swr[i] = -wc[i] * ki;  // s C w
    swi[i] = wc[i] * kr;
    rr[i] = Lanes{}, ri[i] = Lanes{};
    for (int q = 0; q < cap.column_count; ++q)
      rr[i] += cap.column_sign[q] * re[cap.columns[q]], ri[i] += cap.column_sign[q] * im[cap.columns[q]];
  }
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j) rr[i] += plan.w[i * k + j] * swr[j], ri[i] += plan.w[i * k + j] * swi[j];
  Lanes exact = exact_;
  if (k == 1) {
    // z = rhs / (1 + j A)
    Lanes a = plan.w[0] * wc[0];
    Lanes norm = 1 + a * a;
    Lanes inverse_re = 1 / norm, inverse_im = -a / norm;
    zr[0] = rr[0] * inverse_re - ri[0] * inverse_im;
    zi[0] = rr[0] * inverse_im + ri[0] * inverse_re;
  } else {
    // M = [1 + jA, jB; jC, 1 + jD]: det M = (1 - AD + BC) + j(A + D).
    Lanes a = plan.w[0] * wc[0], b = plan.w[1] * wc[1], c = plan.w[2] * wc[0], d = plan.w[3] * wc[1];
    Lanes det_re = (1 - a * d) + b * c, det_im = a + d;
    Lanes diagonal = Abs(1 - a * d) + Abs(a + d), off = Abs(b * c);
    exact = Keep(exact, Abs(det_re) + Abs(det_im) >= kSmallestDeterminant * (diagonal + off));
    Lanes norm = det_re * det_re + det_im * det_im;
    Lanes inverse_re = det_re / norm, inverse_im = -det_im / norm;
    // z0 = (r0 (1 + jD) - jB r1) / det, z1 = ((1 + jA) r1 - jC r0) / det
    Lanes n0r = rr[0] - d * ri[0] + b * ri[1], n0i = ri[0] + d * rr[0] - b * rr[1];
    Lanes n1r = rr[1] - a * ri[1] + c * ri[0], n1i = ri[1] + a * rr[1] - c * rr[0];
    zr[0] = n0r * inverse_re - n0i * inverse_im, zi[0] = n0r * inverse_im + n0i * inverse_re;
    zr[1] = n1r * inverse_re - n1i * inverse_im, zi[1] = n1r * inverse_im + n1i * inverse_re;
  }
  Lanes ur[2], ui[2];
  for (int i = 0; i < k; ++i) ur[i] = swr[i] + wc[i] * zi[i], ui[i] = swi[i] - wc[i] * zr[i];
  // Only the voltages other sections or the block's output take matter.
  for (int r : plan.passed_on) {
    Lanes parts = Abs(re[r]) + Abs(im[r]);
    for (int i = 0; i < k; ++i) {
      Lanes y = plan.columns[i * n + r];
      Lanes add_re = y * ur[i], add_im = y * ui[i];
      re[r] += add_re, im[r] += add_im;
      parts += Abs(add_re) + Abs(add_im);
    }
    exact = Keep(exact, Abs(re[r]) + Abs(im[r]) >= kMostCancellation * parts);
  }
  exact_ = exact;
}

void TrialSolver::Gain(double omega, Complex* gain) {
  for (Plan& plan : plans_) SolveSection(plan, omega);
  for (int l = 0; l < L; ++l) gain[l] = Complex(re_[model_.output][l], im_[model_.output][l]);
}

}  // namespace morvane::sim
