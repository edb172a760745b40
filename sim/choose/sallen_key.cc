/*
 * Reads a block's stages back into part roles and converts between part values and the response of
 * a second-order stage. Recognition goes by the wiring: from the op-amp it follows nodes outward,
 * marking the parts it uses, and a leftover part refuses the stage. The rest is arithmetic on K /
 * (1 + b s + a s^2), with K a s^2 on top for a high-pass; part values or a target give a and b,
 * and SolveResistors goes from a target and two capacitors to resistor pairs.
 */
#include "sim/choose/sallen_key.h"

#include <cmath>
#include <numbers>

#include "sim/read/errors.h"

namespace morvane::sim {
namespace {

class StageReader {
 public:
  StageReader(const Block& block, std::size_t first, std::size_t last, const std::string& title)
      : block_(block), first_(first), last_(last), title_(title) {}

  // Empty when the stage is one of the two forms; otherwise why not.
  std::string Read(StageRoles& roles) {
    roles.title = title_;
    int opamp = Only(PartKind::kOpAmp);
    if (opamp < 0) return "it needs exactly one OPA";
    const Part& amplifier = block_.parts[static_cast<std::size_t>(opamp)];
    const std::string &inverting = amplifier.nodes[0], &output = amplifier.nodes[1],
                      &plus = amplifier.nodes[2];
    taken_.assign(block_.parts.size(), false);
    taken_[static_cast<std::size_t>(opamp)] = true;
    if (int c = Take(PartKind::kCapacitor, plus, "0"); c >= 0) {
      roles.high_pass = false;
      roles.c1 = c;
      // The order matters: this call sets `junction_`, which the next two lookups need, and it
      // marks R2 as taken so that the resistor found on the junction afterwards is R1.
      roles.r2 = TakeFrom(PartKind::kResistor, plus, junction_);
      if (roles.r2 < 0) return "no resistor into the non-inverting input";
      roles.c2 = Take(PartKind::kCapacitor, output, junction_);
      roles.r1 = TakeFrom(PartKind::kResistor, junction_, input_);
    } else if (int r = Take(PartKind::kResistor, plus, "0"); r >= 0) {
      roles.high_pass = true;
      roles.r1 = r;
      roles.c2 = TakeFrom(PartKind::kCapacitor, plus, junction_);
      if (roles.c2 < 0) return "no capacitor into the non-inverting input";
      roles.r2 = Take(PartKind::kResistor, output, junction_);
      roles.c1 = TakeFrom(PartKind::kCapacitor, junction_, input_);
    } else {
      return "nothing from the non-inverting input to ground";
    }
    if (roles.r1 < 0 || roles.r2 < 0 || roles.c1 < 0 || roles.c2 < 0)
      return "a part of the frequency network is missing";
    // R3 from the inverting input to ground decides the form. Without it the index stays -1 and a
    // short must close the loop for unity gain.
    roles.r3 = Take(PartKind::kResistor, inverting, "0");
    if (roles.r3 >= 0) {
      roles.r4 = Take(PartKind::kResistor, inverting, output);
      if (roles.r4 < 0) return "R3 without R4 from the output";
    } else if (Take(PartKind::kShort, inverting, output) < 0) {
      return "no gain resistors and no short from the output to the inverting input";
    }
    for (std::size_t p = first_; p < last_; ++p)
      if (!taken_[p])
        return "the part at line " + std::to_string(block_.parts[p].line) + " has no role in it";
    return "";
  }

 private:
  static bool Joins(const Part& part, const std::string& a, const std::string& b) {
    return (part.nodes[0] == a && part.nodes[1] == b) || (part.nodes[0] == b && part.nodes[1] == a);
  }
  int Only(PartKind kind) const {
    int found = -1;
    for (std::size_t p = first_; p < last_; ++p)
      if (block_.parts[p].kind == kind) {
        if (found >= 0) return -1;
        found = static_cast<int>(p);
      }
    return found;
  }
  // The one untaken part of this kind between a and b.
  int Take(PartKind kind, const std::string& a, const std::string& b) {
    // The first match wins; a second part in parallel stays untaken and makes Read refuse the
    // stage.
    for (std::size_t p = first_; p < last_; ++p) {
      const Part& part = block_.parts[p];
      if (!taken_[p] && part.kind == kind && Joins(part, a, b)) {
        taken_[p] = true;
        return static_cast<int>(p);
      }
    }
    return -1;
  }
  // The one untaken part of this kind with an end on `from`; its other end
  // goes to `other`.
  int TakeFrom(PartKind kind, const std::string& from, std::string& other) {
    for (std::size_t p = first_; p < last_; ++p) {
      const Part& part = block_.parts[p];
      if (taken_[p] || part.kind != kind || (part.nodes[0] != from && part.nodes[1] != from))
        continue;
      const std::string& far = part.nodes[0] == from ? part.nodes[1] : part.nodes[0];
      if (far == "0") continue;
      taken_[p] = true;
      other = far;
      return static_cast<int>(p);
    }
    return -1;
  }

  const Block& block_;
  std::size_t first_, last_;
  std::string title_;
  std::vector<bool> taken_;
  std::string junction_, input_;
};

constexpr double kTwoPi = 2 * std::numbers::pi;

}  // namespace

std::vector<StageRoles> RecogniseStages(const Block& block, const std::string& file_name) {
  if (block.stages.empty())
    throw CircuitError(file_name, block.line,
                       "block " + block.name + " has no '* Stage' lines to tell its stages apart");
  std::vector<StageRoles> stages;
  for (std::size_t k = 0; k < block.stages.size(); ++k) {
    std::size_t first = block.stages[k].first_part;
    // A stage's parts run up to the next stage's first part: starts at 0 and 7 among 14 parts give
    // 0 to 6 and 7 to 13.
    std::size_t last =
        k + 1 < block.stages.size() ? block.stages[k + 1].first_part : block.parts.size();
    StageRoles roles;
    std::string why = StageReader(block, first, last, block.stages[k].title).Read(roles);
    if (!why.empty())
      throw CircuitError(file_name, block.stages[k].line,
                         "block " + block.name + ", " + block.stages[k].title +
                             ": not a Sallen-Key stage as morvane writes it (" + why + ")");
    stages.push_back(roles);
  }
  return stages;
}

// `part_values` must be in the order of the block's parts. R3 and R4 are read only when the stage
// has them, since an index of -1 would land far outside the vector.
StageValues ValuesOf(const StageRoles& roles, const std::vector<double>& part_values) {
  StageValues v;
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

// Nodal analysis of the stage with an ideal op-amp gives these a and b.
Quadratic StageResponse(const StageValues& v, bool high_pass) {
  Quadratic h;
  h.high_pass = high_pass;
  h.gain = v.Gain();
  h.a = v.r1 * v.r2 * v.c1 * v.c2;
  // Gain lowers b through the last term. With equal resistors R and equal capacitors C both forms
  // give RC (3 - K), so Q is 1 / (3 - K) and the stage is unstable from K = 3 on; at K = 1 the
  // term vanishes.
  h.b = high_pass ? v.r2 * (v.c1 + v.c2) + v.r1 * v.c2 * (1 - h.gain)
                  : v.c1 * (v.r1 + v.r2) + v.r1 * v.c2 * (1 - h.gain);
  return h;
}

// Inverse of F0() and Q(): sqrt(a) is 1 / w0 and b is 1 / (w0 q), so their ratio gives q back.
// Both f0 and q must be above zero.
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
  // These are squared magnitudes, hence 10 and not 20 before the logarithm. At f0, x is 1 and the
  // real part vanishes, leaving K times Q: K = 1 and Q = 0.7071 give -3.01 dB.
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
  // A vanishing quadratic term, as in a high-pass at unity gain, leaves r1 = C / beta; the general
  // formula would divide by zero.
  if (std::fabs(quad) * constant < 1e-12 * beta * beta) {
    add(constant / beta);
    return pairs;
  }
  double discriminant = beta * beta - 4 * quad * constant;
  // No real resistors exist for these capacitors. A low-pass at unity gain needs c2 >= 4 Q^2 c1,
  // so Q = 1 with c2 = 3 c1 ends here.
  if (discriminant < 0) return pairs;
  double root = std::sqrt(discriminant);
  // The root without cancellation, and the other from their product.
  double big = (beta + root) / (2 * quad);
  // A gain high enough to make `quad` negative turns this root negative and `add` drops it,
  // leaving one pair. A discriminant of zero yields the same pair twice, up to rounding.
  add(big);
  add(constant / (quad * big));
  return pairs;
}

}  // namespace morvane::sim
