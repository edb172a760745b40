#include "sim/solve/block_solver.h"

#include <algorithm>
#include <cmath>

namespace morvane::sim {

BlockSolver::BlockSolver(const BlockModel& model, SolveMode mode) : model_(model) {
  if (mode == SolveMode::Whole) sections_.push_back(&model.whole);
  else
    for (const Section& section : model.sections) sections_.push_back(&section);
  section_of_.assign(static_cast<std::size_t>(model.node_count), -1);
  local_.assign(static_cast<std::size_t>(model.node_count), -1);
  for (std::size_t s = 0; s < sections_.size(); ++s) {
    const Section& section = *sections_[s];
    for (std::size_t i = 0; i < section.nodes.size(); ++i) {
      section_of_[section.nodes[i]] = static_cast<int>(s);
      local_[section.nodes[i]] = static_cast<int>(i);
    }
    systems_.emplace_back(static_cast<int>(section.nodes.size()));
  }
  voltage_.assign(static_cast<std::size_t>(model.node_count), 0);
  voltage_[kInput] = 1;
  determinant_.assign(sections_.size(), 0);
  for (std::size_t s = 0; s < sections_.size(); ++s) stamps_.push_back(StampsOf(static_cast<int>(s)));
}

BlockSolver::SectionStamps BlockSolver::StampsOf(int s) const {
  const Section& section = *sections_[s];
  const int n = static_cast<int>(section.nodes.size());
  SectionStamps out;
  auto inside = [&](int node) { return section_of_[node] == s; };
  auto begin = [&](StampKind kind, int part, double fixed) {
    out.stamps.push_back({kind, part, fixed, static_cast<int>(out.entries.size()), 0});
  };
  auto end = [&]() { out.stamps.back().last = static_cast<int>(out.entries.size()); };
  // Adds sign * y * V(node) to the row's left side, or moves it to the right.
  auto term = [&](int row, int node, double sign) {
    if (inside(node)) out.entries.push_back({row * n + local_[node], row, node, sign});
    else out.entries.push_back({-1, row, node, -sign});
  };
  for (int index : section.admittances) {
    const Admittance& y = model_.admittances[index];
    StampKind kind = y.part < 0 ? (y.capacitor ? StampKind::FixedCapacitor : StampKind::Fixed)
                     : y.capacitor ? StampKind::Capacitor
                                   : StampKind::Resistor;
    begin(kind, y.part, y.fixed_conductance);
    // Current balance at each end that is this section's own balance node.
    for (auto [end_node, other] : {std::pair{y.a, y.b}, std::pair{y.b, y.a}}) {
      if (!inside(end_node) || model_.driver[end_node] >= 0) continue;
      term(local_[end_node], end_node, 1);
      term(local_[end_node], other, -1);
    }
    end();
  }
  for (int index : section.sources) {
    // out / A(s) - plus + minus = 0, with 1 / A(s) = 1 / A0 + s tau: the
    // source row in the size of a voltage.
    const ControlledSource& source = model_.sources[index];
    int row = local_[source.out];
    begin(StampKind::InverseGain, source.part, source.tau);
    term(row, source.out, 1);
    end();
    begin(StampKind::One, -1, 1);
    term(row, source.plus, -1);
    term(row, source.minus, 1);
    end();
  }
  return out;
}

void BlockSolver::Assemble(int s, Complex frequency, const std::vector<double>& values) {
  DenseSystem& system = systems_[s];
  system.Clear();
  Complex* matrix = system.matrix();
  const SectionStamps& stamps = stamps_[s];
  for (const Stamp& stamp : stamps.stamps) {
    Complex y;
    switch (stamp.kind) {
      case StampKind::Resistor: y = 1 / values[stamp.part]; break;
      case StampKind::Capacitor: y = Complex(frequency.real() * values[stamp.part], frequency.imag() * values[stamp.part]); break;
      case StampKind::Fixed: y = stamp.fixed; break;
      case StampKind::FixedCapacitor: y = frequency * stamp.fixed; break;
      case StampKind::InverseGain:
        y = 1 / values[stamp.part];
        if (stamp.fixed != 0) y += frequency * stamp.fixed;
        break;
      case StampKind::One: y = 1; break;
    }
    for (int e = stamp.first; e < stamp.last; ++e) {
      const Entry& entry = stamps.entries[e];
      if (entry.index >= 0) matrix[entry.index] += entry.sign * y;
      else {
        const Complex& v = voltage_[entry.node];
        Complex term(y.real() * v.real() - y.imag() * v.imag(), y.real() * v.imag() + y.imag() * v.real());
        system.rhs(entry.row) += entry.sign * term;
      }
    }
  }
}

bool BlockSolver::Solve(Complex s, const std::vector<double>& values, bool refine) {
  return SolveSections(s, values, refine, sections_.size());
}

bool BlockSolver::SolveThrough(Complex s, int node, bool refine) {
  // Ground and the input belong to no section: nothing to solve for them.
  int last = section_of_[static_cast<std::size_t>(node)];
  return SolveSections(s, model_.nominal, refine, static_cast<std::size_t>(last + 1));
}

bool BlockSolver::SolveSections(Complex s, const std::vector<double>& values, bool refine, std::size_t count) {
  residual_ = 0;
  for (std::size_t k = 0; k < count; ++k) {
    Assemble(static_cast<int>(k), s, values);
    DenseSystem& system = systems_[k];
    bool solved = system.Solve(refine);
    determinant_[k] = system.determinant();
    if (!solved) return false;
    residual_ = std::max(residual_, system.residual());
    for (std::size_t i = 0; i < sections_[k]->nodes.size(); ++i)
      voltage_[sections_[k]->nodes[i]] = system.x(static_cast<int>(i));
  }
  return true;
}

bool BlockSolver::SectionStable(int s, const std::vector<double>& values, double w_scale) {
  // The determinant of a section's matrix is a polynomial in s of degree at
  // most its number of capacitors, with the natural frequencies as roots.
  // Sampled at real points it is fitted exactly, then tested.
  const int degree = sections_[s]->capacitors;
  if (degree == 0) return true;
  const int count = degree + 1;
  std::vector<long double> t(static_cast<std::size_t>(count)), d(static_cast<std::size_t>(count));
  for (int j = 0; j < count; ++j) {
    t[j] = 2.0L * std::cos((2.0L * j + 1) * 3.14159265358979323846L / (2.0L * count));
    Assemble(s, Complex(static_cast<double>(t[j]) * w_scale, 0), values);
    systems_[s].Solve(false);
    d[j] = systems_[s].determinant().real();
  }
  // Vandermonde solve for the coefficients in the scaled variable t = s / w_scale.
  std::vector<std::vector<long double>> m(static_cast<std::size_t>(count), std::vector<long double>(count + 1));
  for (int j = 0; j < count; ++j) {
    long double power = 1;
    for (int k = 0; k < count; ++k) m[j][k] = power, power *= t[j];
    m[j][count] = d[j];
  }
  for (int k = 0; k < count; ++k) {
    int best = k;
    for (int i = k + 1; i < count; ++i)
      if (std::fabs(m[i][k]) > std::fabs(m[best][k])) best = i;
    std::swap(m[k], m[best]);
    for (int i = k + 1; i < count; ++i) {
      long double f = m[i][k] / m[k][k];
      for (int j = k; j <= count; ++j) m[i][j] -= f * m[k][j];
    }
  }
  std::vector<long double> c(static_cast<std::size_t>(count));
  for (int i = count - 1; i >= 0; --i) {
    long double sum = m[i][count];
    for (int j = i + 1; j < count; ++j) sum -= m[i][j] * c[j];
    c[i] = sum / m[i][i];
  }
  return HurwitzStable(c);
}

bool BlockSolver::Stable(const std::vector<double>& values, double w_scale) {
  // Inputs of later sections do not enter their determinants, so no solve
  // of the cascade is needed.
  for (std::size_t k = 0; k < sections_.size(); ++k)
    if (!SectionStable(static_cast<int>(k), values, w_scale)) return false;
  return true;
}

bool BlockSolver::LowOrderSectionStable(int s, const std::vector<double>& values, double w_solved, double w_scale) {
  // det(j w) = (d0 - d2 w^2) + j d1 w for a section of order two: the solve
  // already made gives one sample, one more factorisation the second.
  const int degree = sections_[s]->capacitors;
  double x1 = w_solved / w_scale;
  Complex first = determinant_[s];
  if (degree == 1) return HurwitzStable({first.real(), first.imag() / x1});
  double x2 = std::max(x1, 1 / x1) < 1.5 ? 2 * x1 : 1;
  Assemble(s, Complex(0, x2 * w_scale), values);
  Complex second = systems_[s].Determinant();
  long double d2 = (static_cast<long double>(first.real()) - second.real()) / ((long double)x2 * x2 - (long double)x1 * x1);
  long double d0 = first.real() + d2 * x1 * x1;
  long double d1 = (std::fabs(x2) > std::fabs(x1) ? second.imag() / x2 : first.imag() / x1);
  // All three of one sign, none negligible: the quadratic's Hurwitz test.
  long double largest = std::max({std::fabs(d0), std::fabs(d1), std::fabs(d2)});
  if (!(largest > 0) || !std::isfinite(static_cast<double>(largest))) return false;
  if (std::fabs(d2) < 1e-9L * largest) return HurwitzStable({d0, d1});
  bool up = d2 > 0;
  for (long double d : {d0, d1, d2})
    if ((d > 0) != up || std::fabs(d) < 1e-12L * largest) return false;
  return true;
}

bool BlockSolver::StableAfterSolve(const std::vector<double>& values, double w_solved, double w_scale) {
  for (std::size_t k = 0; k < sections_.size(); ++k) {
    int s = static_cast<int>(k);
    bool stable = sections_[k]->capacitors == 0       ? true
                  : sections_[k]->capacitors <= 2 ? LowOrderSectionStable(s, values, w_solved, w_scale)
                                                  : SectionStable(s, values, w_scale);
    if (!stable) return false;
  }
  return true;
}

bool QuadraticHurwitzStable(long double c0, long double c1, long double c2) {
  const long double c[3] = {c0, c1, c2};
  long double largest = 0;
  for (long double v : c) largest = std::max(largest, std::fabs(v));
  if (largest == 0 || !std::isfinite(largest)) return false;
  int n = 2;
  while (n > 0 && std::fabs(c[n]) < 1e-9L * largest) --n;
  if (n == 0) return true;
  bool negative = c[n] < 0;
  for (int i = 0; i <= n; ++i)
    if (c[i] == 0 || (c[i] < 0) != negative || std::fabs(c[i]) < 1e-12L * largest) return false;
  return true;
}

bool HurwitzStable(std::vector<long double> c) {
  long double largest = 0;
  for (long double v : c) largest = std::max(largest, std::fabs(v));
  if (largest == 0 || !std::isfinite(largest)) return false;
  while (c.size() > 1 && std::fabs(c.back()) < 1e-9L * largest) c.pop_back();
  const std::size_t n = c.size() - 1;
  if (n == 0) return true;
  // Every coefficient of one sign is necessary, and enough up to degree 2.
  bool negative = c.back() < 0;
  for (long double v : c)
    if (v == 0 || (v < 0) != negative || std::fabs(v) < 1e-12L * largest) return false;
  if (n <= 2) return true;
  // Routh array from the highest power down; the first column must keep its sign.
  std::vector<long double> upper, lower;
  for (std::size_t i = 0; i <= n; ++i) ((i % 2 == 0) ? upper : lower).push_back(c[n - i] * (negative ? -1 : 1));
  for (std::size_t row = 1; row <= n; ++row) {
    if (lower.empty() || lower.front() <= 1e-15L * largest) return false;
    std::vector<long double> next;
    for (std::size_t j = 0; j + 1 < upper.size(); ++j) {
      long double b = j + 1 < lower.size() ? lower[j + 1] : 0;
      next.push_back((lower.front() * upper[j + 1] - upper.front() * b) / lower.front());
    }
    upper = std::move(lower);
    lower = std::move(next);
  }
  return true;
}

}  // namespace morvane::sim
