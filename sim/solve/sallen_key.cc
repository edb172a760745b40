#include "sim/solve/sallen_key.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "sim/read/errors.h"

namespace morvane::sim {
namespace {

constexpr int kGroundNode = 0;

// The rule: from the non-inverting input, the part to ground tells the kind
// and the parts beyond it are found one by one, each the first untaken part
// of its kind on the nodes the stage's form puts it on.
class StageRule {
 public:
  StageRule(const StageNet& net) : net_(net), taken_(net.parts.size(), false) {}

  StageReading Read(StageRoles& roles) {
    StageReading reading;
    reading.why = Roles(roles);
    if (!reading.why.empty()) return reading;
    for (std::size_t p = 0; p < taken_.size(); ++p)
      if (!taken_[p]) {
        reading.stray = static_cast<int>(p);
        break;
      }
    return reading;
  }

 private:
  // Empty when every role is filled; otherwise the one that is not.
  std::string Roles(StageRoles& roles) {
    const int minus = net_.minus, out = net_.out, plus = net_.plus;
    roles.opamp = net_.opamp;
    roles.minus = minus, roles.out = out, roles.plus = plus;
    int junction = -1, input = -1;
    if (int c = Take(PartKind::kCapacitor, plus, kGroundNode); c >= 0) {
      roles.high_pass = false;
      roles.c1 = c;
      roles.r2 = TakeFrom(PartKind::kResistor, plus, junction);
      if (roles.r2 < 0) return "no resistor into the non-inverting input";
      roles.c2 = Take(PartKind::kCapacitor, out, junction);
      roles.r1 = TakeFrom(PartKind::kResistor, junction, input);
    } else if (int r = Take(PartKind::kResistor, plus, kGroundNode); r >= 0) {
      roles.high_pass = true;
      roles.r1 = r;
      roles.c2 = TakeFrom(PartKind::kCapacitor, plus, junction);
      if (roles.c2 < 0) return "no capacitor into the non-inverting input";
      roles.r2 = Take(PartKind::kResistor, out, junction);
      roles.c1 = TakeFrom(PartKind::kCapacitor, junction, input);
    } else {
      return "nothing from the non-inverting input to ground";
    }
    if (roles.r1 < 0 || roles.r2 < 0 || roles.c1 < 0 || roles.c2 < 0)
      return "a part of the frequency network is missing";
    roles.junction = junction, roles.input = input;
    roles.r3 = Take(PartKind::kResistor, minus, kGroundNode);
    if (roles.r3 >= 0) {
      roles.r4 = Take(PartKind::kResistor, minus, out);
      if (roles.r4 < 0) return "R3 without R4 from the output";
    } else if (net_.shorts_merged ? minus != out
                                  : (roles.short_part = Take(PartKind::kShort, minus, out)) < 0) {
      return "no gain resistors and no short from the output to the inverting input";
    }
    return "";
  }

  static bool Joins(const StagePart& part, int a, int b) {
    return (part.a == a && part.b == b) || (part.a == b && part.b == a);
  }
  // The first untaken part of this kind between a and b.
  int Take(PartKind kind, int a, int b) {
    for (std::size_t p = 0; p < taken_.size(); ++p) {
      const StagePart& part = net_.parts[p];
      if (!taken_[p] && part.kind == kind && Joins(part, a, b)) {
        taken_[p] = true;
        return part.part;
      }
    }
    return -1;
  }
  // The first untaken part of this kind with an end on `from` and the other
  // not on ground; `other` is set to that other end.
  int TakeFrom(PartKind kind, int from, int& other) {
    for (std::size_t p = 0; p < taken_.size(); ++p) {
      const StagePart& part = net_.parts[p];
      if (taken_[p] || part.kind != kind || (part.a != from && part.b != from)) continue;
      const int far = part.a == from ? part.b : part.a;
      if (far == kGroundNode) continue;
      taken_[p] = true;
      other = far;
      return part.part;
    }
    return -1;
  }

  const StageNet& net_;
  std::vector<bool> taken_;
};

// The stage of a block between its marks, as the rule reads it: nodes
// numbered by name, "0" the ground.
class BlockStageNet {
 public:
  BlockStageNet(const Block& block, std::size_t first, std::size_t last) {
    numbers_["0"] = kGroundNode;
    for (std::size_t p = first; p < last; ++p) {
      const Part& part = block.parts[p];
      if (part.kind == PartKind::kOpAmp) {
        ++opamps_;
        net_.opamp = static_cast<int>(p);
        net_.minus = Number(part.nodes[0]);
        net_.out = Number(part.nodes[1]);
        net_.plus = Number(part.nodes[2]);
      } else {
        net_.parts.push_back(
            {part.kind, Number(part.nodes[0]), Number(part.nodes[1]), static_cast<int>(p)});
      }
    }
  }
  bool one_opamp() const { return opamps_ == 1; }
  const StageNet& net() const { return net_; }

 private:
  int Number(const std::string& name) {
    return numbers_.emplace(name, static_cast<int>(numbers_.size())).first->second;
  }
  std::map<std::string, int> numbers_;
  StageNet net_;
  int opamps_ = 0;
};

constexpr double kTwoPi = 2 * std::numbers::pi;

}  // namespace

const char* RoleName(SallenKeyRole role) {
  switch (role) {
    case SallenKeyRole::kR1:
      return "R1";
    case SallenKeyRole::kR2:
      return "R2";
    case SallenKeyRole::kR3:
      return "R3";
    case SallenKeyRole::kR4:
      return "R4";
    case SallenKeyRole::kC1:
      return "C1";
    case SallenKeyRole::kC2:
      return "C2";
    case SallenKeyRole::kOpAmp:
      return "OPA";
    case SallenKeyRole::kShort:
      return "SHO";
  }
  return "";
}

std::optional<SallenKeyRole> StageRoles::RoleOf(int part) const {
  if (part < 0) return std::nullopt;
  const std::pair<int, SallenKeyRole> roles[] = {
      {r1, SallenKeyRole::kR1},       {r2, SallenKeyRole::kR2},           {r3, SallenKeyRole::kR3},
      {r4, SallenKeyRole::kR4},       {c1, SallenKeyRole::kC1},           {c2, SallenKeyRole::kC2},
      {opamp, SallenKeyRole::kOpAmp}, {short_part, SallenKeyRole::kShort}};
  for (auto [index, role] : roles)
    if (index == part) return role;
  return std::nullopt;
}

std::vector<PartRole> PartRoles(const std::vector<StageRoles>& stages, std::size_t part_count) {
  std::vector<PartRole> roles(part_count);
  for (std::size_t s = 0; s < stages.size(); ++s)
    for (std::size_t p = 0; p < part_count; ++p)
      if (auto role = stages[s].RoleOf(static_cast<int>(p)))
        roles[p] = {static_cast<int>(s), *role};
  return roles;
}

StageReading ReadStage(const StageNet& net, StageRoles& roles) {
  return StageRule(net).Read(roles);
}

std::optional<StageRoles> RecogniseStage(const Block& block, std::size_t stage, std::string& why) {
  const std::size_t first = block.stages[stage].first_part;
  const std::size_t last =
      stage + 1 < block.stages.size() ? block.stages[stage + 1].first_part : block.parts.size();
  StageRoles roles;
  roles.title = block.stages[stage].title;
  const BlockStageNet net(block, first, last);
  why = "it needs exactly one OPA";
  if (net.one_opamp()) {
    const StageReading reading = ReadStage(net.net(), roles);
    why = reading.why;
    if (why.empty() && reading.stray >= 0) {
      const int stray = net.net().parts[static_cast<std::size_t>(reading.stray)].part;
      why = "the part at line " +
            std::to_string(block.parts[static_cast<std::size_t>(stray)].line) +
            " has no role in it";
    }
  }
  if (!why.empty()) return std::nullopt;
  // Its nodes were numbered for the rule alone.
  roles.input = roles.junction = roles.plus = roles.out = roles.minus = -1;
  return roles;
}

std::vector<StageRoles> RecogniseStages(const Block& block, const std::string& file_name) {
  if (block.stages.empty())
    throw CircuitError(file_name, block.line,
                       "block " + block.name + " has no '* Stage' lines to tell its stages apart");
  std::vector<StageRoles> stages;
  for (std::size_t k = 0; k < block.stages.size(); ++k) {
    std::string why;
    std::optional<StageRoles> roles = RecogniseStage(block, k, why);
    if (!roles)
      throw CircuitError(file_name, block.stages[k].line,
                         "block " + block.name + ", " + block.stages[k].title +
                             ": not a Sallen-Key stage as morvane writes it (" + why + ")");
    stages.push_back(*roles);
  }
  return stages;
}

std::optional<StageRoles> SectionStage(const BlockModel& model, const Section& section) {
  if (section.sources.size() != 1) return std::nullopt;
  const ControlledSource& amp = model.sources[static_cast<std::size_t>(section.sources.front())];
  StageNet net;
  net.minus = amp.minus, net.out = amp.out, net.plus = amp.plus;
  net.opamp = amp.part;
  net.shorts_merged = true;
  for (int index : section.admittances) {
    const Admittance& y = model.admittances[static_cast<std::size_t>(index)];
    // A fixed part (a source or op-amp resistance) has no role.
    if (y.part < 0) return std::nullopt;
    net.parts.push_back(
        {y.capacitor ? PartKind::kCapacitor : PartKind::kResistor, y.a, y.b, y.part});
  }
  StageRoles roles;
  if (!ReadStage(net, roles).recognised()) return std::nullopt;
  // The section holds the stage's own nodes and no other: the junction, the
  // two inputs and the output, the inverting input the output at unity gain.
  auto in_section = [&](int node) {
    return std::find(section.nodes.begin(), section.nodes.end(), node) != section.nodes.end();
  };
  const int a = roles.junction, b = roles.plus, d = roles.out, m = roles.minus;
  const std::size_t nodes = m == d ? 3 : 4;
  if (section.nodes.size() != nodes || !in_section(a) || !in_section(b) || !in_section(d) ||
      !in_section(m) || a == b || a == d || a == m || b == d || b == m)
    return std::nullopt;
  // Its input comes from outside, and only its output is read there.
  if (in_section(roles.input) || roles.input == kGround) return std::nullopt;
  if (model.output != d && in_section(model.output)) return std::nullopt;
  return roles;
}

SallenKeyValues ValuesOf(const StageRoles& roles, const std::vector<double>& part_values) {
  SallenKeyValues v;
  auto at = [&](int part) { return part_values[static_cast<std::size_t>(part)]; };
  v.r1 = at(roles.r1);
  v.r2 = at(roles.r2);
  v.c1 = at(roles.c1);
  v.c2 = at(roles.c2);
  v.unity = roles.unity();
  if (!v.unity) {
    v.r3 = at(roles.r3);
    v.r4 = at(roles.r4);
  }
  return v;
}

namespace {

// The member of `values` (const or not) that holds the part in `role`.
template <typename Values>
auto SlotIn(Values& values, SallenKeyRole role) -> decltype(&values.r1) {
  switch (role) {
    case SallenKeyRole::kR1:
      return &values.r1;
    case SallenKeyRole::kR2:
      return &values.r2;
    case SallenKeyRole::kR3:
      return &values.r3;
    case SallenKeyRole::kR4:
      return &values.r4;
    case SallenKeyRole::kC1:
      return &values.c1;
    case SallenKeyRole::kC2:
      return &values.c2;
    case SallenKeyRole::kOpAmp:
    case SallenKeyRole::kShort:
      break;
  }
  return nullptr;
}

}  // namespace

double* RoleSlot(SallenKeyValues& values, SallenKeyRole role) { return SlotIn(values, role); }

double RoleValue(const SallenKeyValues& values, SallenKeyRole role) {
  const double* slot = SlotIn(values, role);
  return slot ? *slot : 0;
}

// Nodal analysis of the stage with an ideal op-amp gives these a and b.
Quadratic StageResponse(const SallenKeyValues& v, bool high_pass) {
  Quadratic h;
  h.high_pass = high_pass;
  h.gain = v.Gain();
  h.a = v.r1 * v.r2 * v.c1 * v.c2;
  h.b = high_pass ? v.r2 * (v.c1 + v.c2) + v.r1 * v.c2 * (1 - h.gain)
                  : v.c1 * (v.r1 + v.r2) + v.r1 * v.c2 * (1 - h.gain);
  return h;
}

Quadratic TargetResponse(double f0, double q, double gain, bool high_pass) {
  Quadratic h;
  h.high_pass = high_pass;
  h.gain = gain;
  double w0 = kTwoPi * f0;
  h.a = 1 / (w0 * w0);
  h.b = 1 / (w0 * q);
  return h;
}

double Quadratic::F0() const { return 1 / (kTwoPi * std::sqrt(a)); }
double Quadratic::Q() const { return std::sqrt(a) / b; }

double Quadratic::GainDb(double hz) const {
  if (!(b > 0) || !(a > 0)) return NAN;
  double w = kTwoPi * hz;
  double x = w * w * a;
  double real = 1 - x, imag = w * b;
  double numerator = high_pass ? gain * gain * x * x : gain * gain;
  return 10 * std::log10(numerator / (real * real + imag * imag));
}

// With P = r1 r2 = a / (c1 c2), b = beta becomes A r1^2 - beta r1 + C = 0:
// low-pass A = c1 + c2 (1 - K), C = c1 P; high-pass A = c2 (1 - K), C = (c1 + c2) P.
std::vector<std::pair<double, double>> SolveResistors(double f0, double q, double gain, double c1,
                                                      double c2, bool high_pass) {
  const double w0 = kTwoPi * f0, beta = 1 / (w0 * q), product = 1 / (w0 * w0 * c1 * c2);
  const double quad = high_pass ? c2 * (1 - gain) : c1 + c2 * (1 - gain);
  const double constant = high_pass ? (c1 + c2) * product : c1 * product;
  std::vector<std::pair<double, double>> pairs;
  auto add = [&](double r1) {
    if (r1 > 0 && std::isfinite(r1)) pairs.emplace_back(r1, product / r1);
  };
  if (std::fabs(quad) * constant < 1e-12 * beta * beta) {
    add(constant / beta);
    return pairs;
  }
  double discriminant = beta * beta - 4 * quad * constant;
  if (discriminant < 0) return pairs;
  double root = std::sqrt(discriminant);
  // The root without cancellation, and the other from their product.
  double big = (beta + root) / (2 * quad);
  add(big);
  add(constant / (quad * big));
  return pairs;
}

}  // namespace morvane::sim
