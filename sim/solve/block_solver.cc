#include "sim/solve/block_solver.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/solve/hurwitz.h"
#include "sim/solve/pencil_stability.h"
#include "sim/solve/wide_elimination.h"

namespace morvane::sim {

BlockSolver::BlockSolver(const BlockModel& model, SolveMode mode) : model_(model) {
  if (mode == SolveMode::kWhole)
    sections_.push_back(&model.whole);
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
  adjoint_.assign(static_cast<std::size_t>(model.node_count), 0);
  for (const Section* section : sections_) adjoint_rhs_.emplace_back(section->nodes.size());
  determinant_.assign(sections_.size(), 0);
  for (std::size_t s = 0; s < sections_.size(); ++s)
    stamps_.push_back(StampsOf(static_cast<int>(s)));
  couplings_.resize(sections_.size());
  for (std::size_t s = 0; s < stamps_.size(); ++s)
    for (std::size_t i = 0; i < stamps_[s].stamps.size(); ++i) {
      const Stamp& stamp = stamps_[s].stamps[i];
      for (int e = stamp.first; e < stamp.last; ++e) {
        const Entry& entry = stamps_[s].entries[e];
        const int from = entry.index < 0 ? section_of_[entry.node] : -1;
        if (from >= 0)  // not ground or the input, which nothing inside moves
          couplings_[s].push_back(
              {static_cast<int>(i), entry.row, from, local_[entry.node], entry.sign});
      }
    }
  first_section_of_part_.assign(model.nominal.size(), static_cast<int>(sections_.size()));
  for (std::size_t s = stamps_.size(); s-- > 0;)
    for (const Stamp& stamp : stamps_[s].stamps)
      if (stamp.part >= 0 && stamp.first < stamp.last)
        first_section_of_part_[static_cast<std::size_t>(stamp.part)] = static_cast<int>(s);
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
    // In a section of 3 nodes, row 1 and local node 2 give matrix index 1 * 3 + 2 = 5. A node
    // outside changes sides, hence the flipped sign.
    if (inside(node))
      out.entries.push_back({row * n + local_[node], row, node, sign});
    else
      out.entries.push_back({-1, row, node, -sign});
  };
  for (int index : section.admittances) {
    const Admittance& y = model_.admittances[index];
    StampKind kind = y.part < 0    ? (y.capacitor ? StampKind::kFixedCapacitor : StampKind::kFixed)
                     : y.capacitor ? StampKind::kCapacitor
                                   : StampKind::kResistor;
    begin(kind, y.part, y.fixed_conductance);
    // Current balance at each end that is this section's own balance node.
    for (auto [end_node, other] : {std::pair{y.a, y.b}, std::pair{y.b, y.a}}) {
      // A driven node gets no current balance: its row holds the source equation written below.
      if (!inside(end_node) || model_.driver[end_node] >= 0) continue;
      // With both ends balanced here this gives the four usual entries, +y twice and -y twice.
      // With only a inside, it leaves +y on the diagonal and +y V(b) on the right.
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
    // Two stamps per source, because only the output term is multiplied by 1 / A(s). For this kind
    // the fixed field carries tau, not a conductance.
    begin(StampKind::kInverseGain, source.part, source.tau);
    term(row, source.out, 1);
    end();
    begin(StampKind::kOne, -1, 1);
    term(row, source.plus, -1);
    term(row, source.minus, 1);
    end();
  }
  return out;
}

// Inlined into Assemble's loop, where it runs for every part of every solve.
[[gnu::always_inline]] inline Complex BlockSolver::StampValue(const Stamp& stamp,
                                                              Complex frequency,
                                                              const std::vector<double>& values) {
  Complex y;
  switch (stamp.kind) {
    case StampKind::kResistor:
      y = 1 / values[stamp.part];
      break;
    case StampKind::kCapacitor:
      y = Complex(frequency.real() * values[stamp.part], frequency.imag() * values[stamp.part]);
      break;
    case StampKind::kFixed:
      y = stamp.fixed;
      break;
    case StampKind::kFixedCapacitor:
      y = frequency * stamp.fixed;
      break;
    case StampKind::kInverseGain:
      y = 1 / values[stamp.part];
      if (stamp.fixed != 0) y += frequency * stamp.fixed;
      break;
    case StampKind::kOne:
      y = 1;
      break;
  }
  return y;
}

void BlockSolver::Assemble(int s, Complex frequency, const std::vector<double>& values) {
  DenseSystem& system = systems_[s];
  system.Clear();
  Complex* matrix = system.matrix();
  const SectionStamps& stamps = stamps_[s];
  for (const Stamp& stamp : stamps.stamps) {
    const Complex y = StampValue(stamp, frequency, values);
    for (int e = stamp.first; e < stamp.last; ++e) {
      const Entry& entry = stamps.entries[e];
      if (entry.index >= 0)
        matrix[entry.index] += entry.sign * y;
      else {
        const Complex& v = voltage_[entry.node];
        Complex term(y.real() * v.real() - y.imag() * v.imag(),
                     y.real() * v.imag() + y.imag() * v.real());
        system.rhs(entry.row) += entry.sign * term;
      }
    }
  }
}

bool BlockSolver::SolveAdjoint(Complex s, const std::vector<double>& values, int output) {
  std::fill(adjoint_.begin(), adjoint_.end(), Complex(0));
  if (!factored_) return false;
  for (std::vector<Complex>& rhs : adjoint_rhs_) std::fill(rhs.begin(), rhs.end(), Complex(0));
  const int last = section_of_[static_cast<std::size_t>(output)];
  if (last < 0) return true;  // the output is the input: nothing inside moves it
  adjoint_rhs_[last][local_[output]] = 1;
  for (int k = last; k >= 0; --k) {
    std::vector<Complex>& w = adjoint_rhs_[k];
    systems_[k].SolveTransposed(w.data());
    const Section& section = *sections_[k];
    for (std::size_t i = 0; i < section.nodes.size(); ++i) adjoint_[section.nodes[i]] = w[i];
    // The voltages of earlier sections this one's right-hand side takes.
    int last_stamp = -1;
    Complex y;
    for (const Coupling& c : couplings_[k]) {
      if (c.stamp != last_stamp) y = StampValue(stamps_[k].stamps[c.stamp], s, values);
      last_stamp = c.stamp;
      adjoint_rhs_[c.from][c.local] += c.sign * y * w[c.row];
    }
  }
  return true;
}

bool BlockSolver::Solve(Complex s, const std::vector<double>& values, bool refine) {
  return SolveSections(s, values, refine, 0, sections_.size());
}

bool BlockSolver::SolveFrom(Complex s, const std::vector<double>& values, int first, bool refine) {
  return SolveSections(s, values, refine, static_cast<std::size_t>(first), sections_.size());
}

bool BlockSolver::SolveBetween(Complex s, const std::vector<double>& values, int first, int node,
                               bool refine) {
  const int last = section_of_[static_cast<std::size_t>(node)];
  return SolveSections(s, values, refine, static_cast<std::size_t>(first),
                       static_cast<std::size_t>(last + 1));
}

bool BlockSolver::SolveThrough(Complex s, const std::vector<double>& values, int node,
                               bool refine) {
  // Ground and the input belong to no section: nothing to solve for them.
  int last = section_of_[static_cast<std::size_t>(node)];
  // For a node in section 2 the end is 3, so sections 0 to 2 are solved; for -1 it is 0 and the
  // loop does not run.
  return SolveSections(s, values, refine, 0, static_cast<std::size_t>(last + 1));
}

bool BlockSolver::SolveSections(Complex s, const std::vector<double>& values, bool refine,
                                std::size_t first, std::size_t count) {
  residual_ = 0;
  factored_ = false;
  for (std::size_t k = first; k < count; ++k) {
    Assemble(static_cast<int>(k), s, values);
    DenseSystem& system = systems_[k];
    bool solved = system.Solve(refine);
    determinant_[k] = system.determinant();
    if (!solved) return false;
    residual_ = std::max(residual_, system.residual());
    for (std::size_t i = 0; i < sections_[k]->nodes.size(); ++i)
      voltage_[sections_[k]->nodes[i]] = system.x(static_cast<int>(i));
  }
  // Sections before `first` keep the factors of the solve before, at the same s.
  factored_ = count == sections_.size();
  return true;
}

bool BlockSolver::PencilSectionStable(int s, const std::vector<double>& values, double w_scale) {
  factored_ = false;  // the section is assembled again, elsewhere
  // The section's matrix is G + s C: assembled at s = 0 and at s = 1.
  const int n = systems_[s].size();
  const std::size_t entries = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  std::vector<double> g(entries), c(entries);
  Assemble(s, Complex(0, 0), values);
  for (std::size_t i = 0; i < entries; ++i) g[i] = systems_[s].matrix()[i].real();
  Assemble(s, Complex(1, 0), values);
  for (std::size_t i = 0; i < entries; ++i) c[i] = systems_[s].matrix()[i].real() - g[i];
  return PencilStable(n, g, c, w_scale);
}

bool BlockSolver::StableByPencil(const std::vector<double>& values, double w_scale) {
  for (std::size_t k = 0; k < sections_.size(); ++k)
    if (!PencilSectionStable(static_cast<int>(k), values, w_scale)) return false;
  return true;
}

bool BlockSolver::SectionStable(int s, const std::vector<double>& values, double w_scale) {
  factored_ = false;  // the section is assembled again, elsewhere
  // The determinant of a section's matrix is a polynomial in s of degree at
  // most its number of capacitors, with the natural frequencies as roots.
  // Sampled at real points it is fitted exactly, then tested.
  const int degree = sections_[s]->capacitors;
  if (degree == 0) return true;
  if (degree > kFittedDegreeLimit) return PencilSectionStable(s, values, w_scale);
  const int count = degree + 1;
  std::vector<long double> t(static_cast<std::size_t>(count)), d(static_cast<std::size_t>(count));
  for (int j = 0; j < count; ++j) {
    t[j] = 2.0L * std::cos((2.0L * j + 1) * std::numbers::pi_v<long double> / (2.0L * count));
    Assemble(s, Complex(static_cast<double>(t[j]) * w_scale, 0), values);
    systems_[s].Solve(false);
    d[j] = systems_[s].determinant().real();
  }
  // Vandermonde solve for the coefficients in the scaled variable t = s / w_scale.
  std::vector<long double> rows(static_cast<std::size_t>(count * (count + 1)));
  for (int j = 0; j < count; ++j) {
    long double power = 1;
    for (int k = 0; k < count; ++k) {
      rows[j * (count + 1) + k] = power;
      power *= t[j];
    }
    rows[j * (count + 1) + count] = d[j];
  }
  std::vector<long double> c(static_cast<std::size_t>(count));
  if (!SolveByElimination(count, rows.data(), c.data())) return false;
  return HurwitzStable(c);
}

bool BlockSolver::Stable(const std::vector<double>& values, double w_scale) {
  // Inputs of later sections do not enter their determinants, so no solve
  // of the cascade is needed.
  for (std::size_t k = 0; k < sections_.size(); ++k)
    if (!SectionStable(static_cast<int>(k), values, w_scale)) return false;
  return true;
}

bool BlockSolver::SectionStableAfterSolve(int s, const std::vector<double>& values, double w_solved,
                                          double w_scale) {
  factored_ = false;  // the section is assembled again, elsewhere
  // det(j w) = (d0 - d2 w^2) + j d1 w for a section of order two: the solve
  // already made gives one sample, one more factorisation the second.
  const int degree = sections_[s]->capacitors;
  double x1 = w_solved / w_scale;
  Complex first = determinant_[s];
  if (degree == 1) return HurwitzStable({first.real(), first.imag() / x1});
  double x2 = std::max(x1, 1 / x1) < 1.5 ? 2 * x1 : 1;
  Assemble(s, Complex(0, x2 * w_scale), values);
  Complex second = systems_[s].Determinant();
  long double d2 = (static_cast<long double>(first.real()) - second.real()) /
                   ((long double)x2 * x2 - (long double)x1 * x1);
  long double d0 = first.real() + d2 * x1 * x1;
  long double d1 = (std::fabs(x2) > std::fabs(x1) ? second.imag() / x2 : first.imag() / x1);
  return HurwitzStable({d0, d1, d2});
}

// The solve before must have succeeded through all sections: after SolveThrough or a failure,
// later determinants may belong to another frequency. Sections above order two are sampled afresh
// and ignore w_solved.
bool BlockSolver::StableAfterSolve(const std::vector<double>& values, double w_solved,
                                   double w_scale) {
  for (std::size_t k = 0; k < sections_.size(); ++k) {
    int s = static_cast<int>(k);
    bool stable = sections_[k]->capacitors == 0 ? true
                  : sections_[k]->capacitors <= 2
                      ? SectionStableAfterSolve(s, values, w_solved, w_scale)
                      : SectionStable(s, values, w_scale);
    if (!stable) return false;
  }
  return true;
}

}  // namespace morvane::sim
