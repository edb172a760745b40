#include "sim/solve/cascade_step.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "sim/solve/matrix_exponential.h"
#include "sim/solve/sallen_key.h"

namespace morvane::sim {
namespace {

// A signal of the cascade as the states and the input make it up: y = C x + D u.
struct Signal {
  std::vector<double> c;
  double d = 0;
};

// The cascade in time measured in steps, so that e^A is the step's.
struct Cascade {
  int states = 0;
  std::vector<double> a, b;  // states x states, and states
  Signal output;
  double slowest_decay = INFINITY;  // 1/s: the least damped natural frequency's real part
};

// How fast the slower of D(s) = d0 + d1 s + d2 s^2's natural frequencies dies
// away: the real part of a complex pair, else the smaller real root.
double SlowerDecay(double d0, double d1, double d2) {
  const double discriminant = d1 * d1 - 4 * d0 * d2;
  if (discriminant < 0) return d1 / (2 * d2);
  return 2 * d0 / (d1 + std::sqrt(discriminant));
}

std::optional<Cascade> BuildCascade(const BlockModel& model, double step_s) {
  if (!model.flat_opamps) return std::nullopt;
  const int states = 2 * static_cast<int>(model.sections.size());
  Cascade cascade;
  cascade.states = states;
  cascade.a.assign(static_cast<std::size_t>(states * states), 0);
  cascade.b.assign(static_cast<std::size_t>(states), 0);
  std::map<int, Signal> at_node;  // what each stage's output carries
  at_node[model.input] = Signal{std::vector<double>(static_cast<std::size_t>(states), 0), 1};
  auto entry = [&](int row, int column) -> double& {
    return cascade.a[static_cast<std::size_t>(row * states + column)];
  };
  for (std::size_t k = 0; k < model.sections.size(); ++k) {
    const std::optional<StageRoles> roles = SectionStage(model, model.sections[k]);
    if (!roles) return std::nullopt;
    const auto input = at_node.find(roles->input);
    if (input == at_node.end()) return std::nullopt;
    const Signal in = input->second;
    const SallenKeyValues v = ValuesOf(*roles, model.nominal);
    FlatGainStage<double> t;
    FlatGainTerms(roles->high_pass, v.unity, v.r1, v.r2, v.c1, v.c2, v.unity ? 1.0 : v.r3,
                  v.unity ? 1.0 : v.r4, model.nominal[static_cast<std::size_t>(roles->opamp)], t);
    // D(s) / d2 = s^2 + a1 s + a0 with s in steps: z'' = -a0 z - a1 z' + u.
    const double a1 = t.d1 / t.d2 * step_s, a0 = t.d0 / t.d2 * step_s * step_s;
    cascade.slowest_decay = std::min(cascade.slowest_decay, SlowerDecay(t.d0, t.d1, t.d2));
    const int z = 2 * static_cast<int>(k), dz = z + 1;
    entry(z, dz) = 1;
    entry(dz, z) = -a0;
    entry(dz, dz) = -a1;
    for (int j = 0; j < states; ++j) entry(dz, j) += in.c[static_cast<std::size_t>(j)];
    cascade.b[static_cast<std::size_t>(dz)] += in.d;
    Signal out{std::vector<double>(static_cast<std::size_t>(states), 0), 0};
    if (roles->high_pass) {
      // n s^2 / D = (n / d2) (u - a1 z' - a0 z).
      const double k_hf = t.numerator / t.d2;
      for (int j = 0; j < states; ++j)
        out.c[static_cast<std::size_t>(j)] = k_hf * in.c[static_cast<std::size_t>(j)];
      out.d = k_hf * in.d;
      out.c[static_cast<std::size_t>(z)] -= k_hf * a0;
      out.c[static_cast<std::size_t>(dz)] -= k_hf * a1;
    } else {
      out.c[static_cast<std::size_t>(z)] = t.numerator / t.d2 * step_s * step_s;
    }
    at_node[roles->out] = std::move(out);
  }
  const auto output = at_node.find(model.output);
  if (output == at_node.end()) return std::nullopt;
  cascade.output = output->second;
  return cascade;
}

// `samples` steps of v := S v from v = [0 ... 0 1], S (n + 1) x (n + 1),
// the last element of each v into out[1] on. A stage's two states hang on
// their own and the earlier stages' only, so a state's row is zero past
// its stage's pair (the exponential of a block-triangular matrix is
// block-triangular, its zeros exact): each sum stops there, then takes
// Gamma. N is n where it is known when compiling, 0 where it is not.
template <int N>
void Steps(int runtime_n, const double* s, int samples, double* out) {
  const int n = N > 0 ? N : runtime_n, m = n + 1;
  std::vector<double> buffers(2 * static_cast<std::size_t>(m), 0);
  double* v = buffers.data();
  double* w = v + m;
  v[n] = w[n] = 1;
  for (int k = 1; k <= samples; ++k) {
    // A stage's two rows side by side: they read the same states.
    for (int i = 0; i < n; i += 2) {
      const double* first = s + i * m;
      const double* second = first + m;
      double a = first[n], b = second[n];
      for (int j = 0; j < i + 2; ++j) {
        a += first[j] * v[j];
        b += second[j] * v[j];
      }
      w[i] = a;
      w[i + 1] = b;
    }
    const double* output = s + n * m;
    double y = output[n];
    for (int j = 0; j < n; ++j) y += output[j] * v[j];
    w[n] = y;
    out[k] = w[n];
    w[n] = 1;
    std::swap(v, w);
  }
}

}  // namespace

std::optional<double> CascadeSlowestDecay(const BlockModel& model) {
  const std::optional<Cascade> cascade = BuildCascade(model, 1);
  if (!cascade) return std::nullopt;
  return cascade->slowest_decay;
}

std::optional<std::vector<double>> CascadeStepResponse(const BlockModel& model, double step_s,
                                                       int samples) {
  const std::optional<Cascade> cascade = BuildCascade(model, step_s);
  if (!cascade) return std::nullopt;
  const int n = cascade->states, m = n + 1;
  // [[A, B], [0, 0]] over one step: e^ of it is [[Phi, Gamma], [0, 1]].
  std::vector<double> augmented(static_cast<std::size_t>(m * m), 0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j)
      augmented[static_cast<std::size_t>(i * m + j)] =
          cascade->a[static_cast<std::size_t>(i * n + j)];
    augmented[static_cast<std::size_t>(i * m + n)] = cascade->b[static_cast<std::size_t>(i)];
  }
  const std::vector<double> e = MatrixExponential(m, augmented);
  // One step as one product, v := S v with v = [x; 1]: rows 0 to n - 1
  // [Phi Gamma], row n [C Phi, C Gamma + D], which is the output the new
  // states give.
  const Signal& y = cascade->output;
  std::vector<double> step(static_cast<std::size_t>(m * m), 0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= n; ++j) {
      const double v = e[static_cast<std::size_t>(i * m + j)];
      step[static_cast<std::size_t>(i * m + j)] = v;
      step[static_cast<std::size_t>(n * m + j)] += y.c[static_cast<std::size_t>(i)] * v;
    }
  step[static_cast<std::size_t>(n * m + n)] += y.d;
  std::vector<double> out(static_cast<std::size_t>(samples) + 1);
  out[0] = y.d;  // every state 0 just after the step: the output is its feedthrough
  switch (n) {   // the designer's one to four stages with their sums unrolled
    case 2:
      Steps<2>(n, step.data(), samples, out.data());
      break;
    case 4:
      Steps<4>(n, step.data(), samples, out.data());
      break;
    case 6:
      Steps<6>(n, step.data(), samples, out.data());
      break;
    case 8:
      Steps<8>(n, step.data(), samples, out.data());
      break;
    default:
      Steps<0>(n, step.data(), samples, out.data());
  }
  return out;
}

}  // namespace morvane::sim
