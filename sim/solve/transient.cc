#include "sim/solve/transient.h"

#include <algorithm>
#include <cmath>

#include "sim/solve/real_lu.h"

namespace morvane::sim {
namespace {

// One term of a section's equations: row `row` gets (g + c d/dt) V(node).
struct Term {
  int row = 0, node = 0;
  double g = 0, c = 0;
  bool known = false;  // the node lies outside the section: its voltage is given
};

// A section's rows, every term of them, and where its nodes sit.
struct SectionEquations {
  std::vector<int> nodes;
  std::vector<Term> terms;
};

// One term per row and node: parts in parallel (or merged by shorts) add
// up, so a step costs the section's connections, not its parts.
void MergeTerms(std::vector<Term>& terms) {
  std::sort(terms.begin(), terms.end(), [](const Term& x, const Term& y) {
    return x.row != y.row ? x.row < y.row : x.node < y.node;
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (kept > 0 && terms[kept - 1].row == terms[i].row && terms[kept - 1].node == terms[i].node) {
      terms[kept - 1].g += terms[i].g;
      terms[kept - 1].c += terms[i].c;
    } else {
      terms[kept++] = terms[i];
    }
  }
  terms.resize(kept);
}

SectionEquations EquationsOf(const BlockModel& model, const Section& section) {
  SectionEquations eq;
  eq.nodes = section.nodes;
  std::vector<int> local(static_cast<std::size_t>(model.node_count), -1);
  for (std::size_t i = 0; i < section.nodes.size(); ++i)
    local[static_cast<std::size_t>(section.nodes[i])] = static_cast<int>(i);
  auto add = [&](int row, int node, double g, double c) {
    if (node == kGround) return;
    eq.terms.push_back({row, node, g, c, local[static_cast<std::size_t>(node)] < 0});
  };
  for (int index : section.admittances) {
    const Admittance& y = model.admittances[static_cast<std::size_t>(index)];
    const double value = y.part < 0
                             ? y.fixed_conductance
                             : (y.capacitor ? model.nominal[static_cast<std::size_t>(y.part)]
                                            : 1 / model.nominal[static_cast<std::size_t>(y.part)]);
    const double g = y.capacitor ? 0 : value, c = y.capacitor ? value : 0;
    // Current balance at each end that is one of the section's own.
    for (auto [end, other] : {std::pair{y.a, y.b}, std::pair{y.b, y.a}}) {
      const int row = end == kGround ? -1 : local[static_cast<std::size_t>(end)];
      if (row < 0 || model.driver[static_cast<std::size_t>(end)] >= 0) continue;
      add(row, end, g, c);
      add(row, other, -g, -c);
    }
  }
  for (int index : section.sources) {
    // out / A0 + tau out' - plus + minus = 0.
    const ControlledSource& source = model.sources[static_cast<std::size_t>(index)];
    const int row = local[static_cast<std::size_t>(source.out)];
    add(row, source.out, 1 / model.nominal[static_cast<std::size_t>(source.part)], source.tau);
    add(row, source.plus, -1, 0);
    add(row, source.minus, 1, 0);
  }
  MergeTerms(eq.terms);
  return eq;
}

// G + alpha C over the section's own nodes, factored.
std::optional<RealLu> Factored(const SectionEquations& eq, const std::vector<int>& local,
                               double alpha) {
  const int n = static_cast<int>(eq.nodes.size());
  std::vector<double> m(static_cast<std::size_t>(n * n), 0);
  for (const Term& t : eq.terms)
    if (!t.known)
      m[static_cast<std::size_t>(t.row * n + local[static_cast<std::size_t>(t.node)])] +=
          t.g + alpha * t.c;
  RealLu lu;
  if (!lu.Factor(n, std::move(m))) return std::nullopt;
  return lu;
}

// Solves one stage of every section, in cascade order: the section's rows
// get `history` (a sum over the voltages before) less the known nodes'
// (G + alpha C) V at the new time, and the solution goes to `now`.
template <typename History>
void Advance(const std::vector<SectionEquations>& sections, const std::vector<RealLu>& lus,
             double alpha, const History& history, std::vector<double>& now) {
  std::vector<double> rhs;
  for (std::size_t k = 0; k < sections.size(); ++k) {
    const SectionEquations& eq = sections[k];
    rhs.assign(eq.nodes.size(), 0);
    for (const Term& t : eq.terms) {
      rhs[static_cast<std::size_t>(t.row)] += history(t);
      if (t.known)
        rhs[static_cast<std::size_t>(t.row)] -=
            (t.g + alpha * t.c) * now[static_cast<std::size_t>(t.node)];
    }
    lus[k].Solve(rhs.data());
    for (std::size_t i = 0; i < eq.nodes.size(); ++i)
      now[static_cast<std::size_t>(eq.nodes[i])] = rhs[i];
  }
}

// The block's sections with their matrices G + alpha C factored for each
// step size used, and the node voltages now.
class Stepper {
 public:
  Stepper(const BlockModel& model, const std::vector<SectionEquations>& sections)
      : model_(model), sections_(sections) {
    const std::size_t nodes = static_cast<std::size_t>(model.node_count);
    before_.assign(nodes, 0);
    middle_.assign(nodes, 0);
    after_.assign(nodes, 0);
    before_[kInput] = middle_[kInput] = after_[kInput] = 1;
  }

  // Just after the step, from all at rest: a backward-Euler step of
  // `tiny` seconds. False when a system is singular.
  bool Start(double tiny) {
    const std::vector<RealLu>* lus = Factors(1 / tiny);
    if (!lus) return false;
    Advance(
        sections_, *lus, 1 / tiny, [](const Term&) { return 0.0; }, after_);
    return true;
  }

  // One TR-BDF2 step of h seconds.
  bool Step(double h) {
    const double gamma = 2 - std::sqrt(2.0);
    // Both stages' matrix is G + alpha C with the same alpha = 2 / (gamma h).
    const double alpha = 2 / (gamma * h);
    const double a = 1 / (gamma * (2 - gamma)),
                 b = (1 - gamma) * (1 - gamma) / (gamma * (2 - gamma));
    const std::vector<RealLu>* lus = Factors(alpha);
    if (!lus) return false;
    before_.swap(after_);
    after_[kInput] = 1;
    // The trapezoidal stage: (G + alpha C) V_mid = (alpha C - G) V_before.
    Advance(
        sections_, *lus, alpha,
        [&](const Term& t) {
          return (alpha * t.c - t.g) * before_[static_cast<std::size_t>(t.node)];
        },
        middle_);
    // The backward difference: (G + alpha C) V_after = alpha C (a V_mid - b V_before).
    Advance(
        sections_, *lus, alpha,
        [&](const Term& t) {
          return alpha * t.c *
                 (a * middle_[static_cast<std::size_t>(t.node)] -
                  b * before_[static_cast<std::size_t>(t.node)]);
        },
        after_);
    return true;
  }

  double output() const { return after_[static_cast<std::size_t>(model_.output)]; }

 private:
  // Every section's factors at alpha, kept for the steps to come.
  const std::vector<RealLu>* Factors(double alpha) {
    for (const auto& [known, lus] : factors_)
      if (known == alpha) return &lus;
    std::vector<RealLu> lus;
    std::vector<int> local(static_cast<std::size_t>(model_.node_count), -1);
    for (std::size_t k = 0; k < sections_.size(); ++k) {
      const std::vector<int>& nodes = sections_[k].nodes;
      for (std::size_t i = 0; i < nodes.size(); ++i)
        local[static_cast<std::size_t>(nodes[i])] = static_cast<int>(i);
      std::optional<RealLu> lu = Factored(sections_[k], local, alpha);
      if (!lu) return nullptr;
      lus.push_back(std::move(*lu));
    }
    factors_.emplace_back(alpha, std::move(lus));
    return &factors_.back().second;
  }

  const BlockModel& model_;
  const std::vector<SectionEquations>& sections_;
  std::vector<std::pair<double, std::vector<RealLu>>> factors_;
  std::vector<double> before_, middle_, after_;
};

// The first sample's steps grow from a millionth of it by halves: what is
// fast (an op-amp's pole) moves at the step's edge and has died away by
// the time the steps are as long as the rest.
constexpr int kGradedSteps = 20;

}  // namespace

struct TransientSystem::Equations {
  const BlockModel& model;
  std::vector<SectionEquations> sections;
};

TransientSystem::TransientSystem(const BlockModel& model)
    : equations_(std::make_unique<Equations>(Equations{model, {}})) {
  for (const Section& section : model.sections)
    equations_->sections.push_back(EquationsOf(model, section));
}

TransientSystem::~TransientSystem() = default;
TransientSystem::TransientSystem(TransientSystem&&) noexcept = default;
TransientSystem& TransientSystem::operator=(TransientSystem&&) noexcept = default;

std::optional<std::vector<double>> TransientSystem::StepResponse(double step_s, int samples,
                                                                 int substeps) const {
  const double h = step_s / substeps;
  Stepper stepper(equations_->model, equations_->sections);
  if (!stepper.Start(h * 1e-6)) return std::nullopt;
  std::vector<double> out;
  out.reserve(static_cast<std::size_t>(samples) + 1);
  out.push_back(stepper.output());
  for (int sample = 0; sample < samples; ++sample) {
    if (sample == 0) {
      // h / 2^20, then h / 2^20, h / 2^19, ... h / 2: one h in all.
      if (!stepper.Step(std::ldexp(h, -kGradedSteps))) return std::nullopt;
      for (int k = kGradedSteps; k >= 1; --k)
        if (!stepper.Step(std::ldexp(h, -k))) return std::nullopt;
    }
    for (int step = sample == 0 ? 1 : 0; step < substeps; ++step)
      if (!stepper.Step(h)) return std::nullopt;
    out.push_back(stepper.output());
  }
  return out;
}

std::optional<std::vector<double>> TransientStepResponse(const BlockModel& model, double step_s,
                                                         int samples, int substeps) {
  return TransientSystem(model).StepResponse(step_s, samples, substeps);
}

}  // namespace morvane::sim
