#include "sim/solve/stage_fit.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "sim/solve/wide_elimination.h"

namespace morvane::sim {
namespace {

using Coefficients = std::array<long double, 5>;  // b0 b1 b2 a1 a2, in p = s / w

std::complex<long double> Evaluate(const Coefficients& c, std::complex<long double> p) {
  return (c[0] + p * (c[1] + p * c[2])) / (1.0L + p * (c[3] + p * c[4]));
}

// Least squares over the sample points of b0 + b1 p + b2 p^2 - H p a1 - H p^2 a2 = H;
// with `order` 1, of b0 + b1 p - H p a1 = H (b2 and a2 stay 0).
std::optional<Coefficients> Fit(const std::function<std::optional<Complex>(Complex)>& response,
                                double w, int order = 2) {
  static const int second[] = {0, 1, 2, 3, 4}, first[] = {0, 1, 3};
  const int* columns = order == 2 ? second : first;
  const int n = order == 2 ? 5 : 3;
  std::array<long double, 5 * 6> normal{};  // n rows of n + 1, the right-hand side last
  for (double x : kFitPoints) {
    auto h = response(Complex(0, x * w));
    if (!h) return std::nullopt;
    std::complex<long double> p(0, x), hh(h->real(), h->imag());
    std::complex<long double> row[5] = {1.0L, p, p * p, -hh * p, -hh * p * p};
    for (int part = 0; part < 2; ++part) {
      long double r[6];
      for (int k = 0; k < n; ++k)
        r[k] = part == 0 ? row[columns[k]].real() : row[columns[k]].imag();
      r[n] = part == 0 ? hh.real() : hh.imag();
      // The upper triangle and the right-hand side: the lower one mirrors it.
      for (int i = 0; i < n; ++i)
        for (int j = i; j <= n; ++j) normal[i * (n + 1) + j] += r[i] * r[j];
    }
  }
  // r[i] r[j] is r[j] r[i] to the bit, summed in the same order.
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j) normal[i * (n + 1) + j] = normal[j * (n + 1) + i];
  long double solved[5] = {};
  if (!SolveByElimination(n, normal.data(), solved)) return std::nullopt;
  Coefficients c{};
  for (int k = 0; k < n; ++k) c[columns[k]] = solved[k];
  return c;
}

// Whether the fitted form matches the response at points it was not fitted to.
bool Matches(const std::function<std::optional<Complex>(Complex)>& response, double w_fit,
             const Coefficients& c) {
  for (double x : {0.42, 1.3, 2.7}) {
    auto h = response(Complex(0, x * w_fit));
    if (!h) return true;  // nothing to hold against it
    std::complex<long double> expected(h->real(), h->imag());
    std::complex<long double> got = Evaluate(c, std::complex<long double>(0, x));
    if (std::abs(got - expected) > 1e-6L * std::abs(expected) + 1e-300L) return false;
  }
  return true;
}

using Root = std::complex<long double>;

// Whether the fitted numerator vanishes at r, against the size of its terms there.
bool NumeratorVanishes(const Coefficients& c, Root r) {
  if (!std::isfinite(std::abs(r))) return false;
  long double scale = std::fabs(c[0]) + std::abs(c[1] * r) + std::abs(c[2] * r * r);
  return !(scale > 0) || std::abs(c[0] + r * (c[1] + r * c[2])) <= 1e-6L * scale;
}

// Whether a second-order fit is of lower order than it looks: the
// denominator has only one root in view (a2 nil beside a1^2), or one of its
// roots is the numerator's too. A stage of first order fits the
// second-order form in a whole family of ways, each with a pole and a zero
// that cancel, and the least squares picks one by rounding, as often as not
// with that pair in the right half-plane or with a2 = 0: such a fit says
// nothing of the stage's damping.
bool OfLowerOrder(const Coefficients& c) {
  const long double a1 = c[3], a2 = c[4];
  if (std::fabs(a2) <= 1e-9L * a1 * a1) return true;
  // a2 p^2 + a1 p + 1, each root from the form that does not cancel.
  Root d = std::sqrt(Root(a1 * a1 - 4 * a2));
  Root q = -(Root(a1) + (a1 < 0 ? -d : d)) / 2.0L;
  return (q != Root(0) && NumeratorVanishes(c, 1.0L / q)) || NumeratorVanishes(c, q / a2);
}

std::string FlatGainNote(long double gain) {
  char text[96];
  std::snprintf(text, sizeof text, "the stage has no natural frequency: a flat gain of %.6g",
                static_cast<double>(gain));
  return text;
}

// A response the same at every point leaves every fit singular: its note,
// where it is one.
std::optional<std::string> FlatNote(const std::function<std::optional<Complex>(Complex)>& response,
                                    double w) {
  auto low = response(Complex(0, 0.1 * w)), high = response(Complex(0, 10 * w));
  if (!low || !high || !(std::abs(*high - *low) <= 1e-9 * std::abs(*low))) return std::nullopt;
  return FlatGainNote(low->real());
}

// What a stage of lower order than two is, for its note: fitted again in
// the first-order form, its one pole and its gain, or its flat gain.
std::string LowerOrderNote(const std::function<std::optional<Complex>(Complex)>& response,
                           double w_fit) {
  std::optional<Coefficients> c = Fit(response, w_fit, 1);
  if (!c || !Matches(response, w_fit, *c)) return "the stage is not of second order";
  const long double n0 = (*c)[0], n1 = (*c)[1], d1 = (*c)[3];
  if (!std::isfinite(n0) || !std::isfinite(n1) || !std::isfinite(d1))
    return "the stage is not of second order";
  if (d1 == 0 || NumeratorVanishes(*c, -1.0L / d1)) return FlatGainNote(n0);
  char text[160];
  const bool low = std::fabs(n0) >= std::fabs(n1 / d1);
  const double pole_hz =
      static_cast<double>(w_fit / std::fabs(d1) / (2 * std::numbers::pi_v<long double>));
  std::snprintf(text, sizeof text,
                "the stage is of first order: %s, a real pole at %.6g Hz%s, gain %.6g",
                low ? "low-pass" : "high-pass", pole_hz, d1 < 0 ? " in the right half-plane" : "",
                static_cast<double>(low ? n0 : n1 / d1));
  return text;
}

// The figures of a fit made with p = s / w_fit.
void ReadFigures(const Coefficients& k, double w_fit, SecondOrder& result);

}  // namespace

FigureSensitivity SecondOrderSensitivity(
    const std::function<std::optional<std::pair<Complex, Complex>>(Complex)>& response, double w,
    StageType type) {
  static const double points[] = {0.3, 0.5, 0.7, 0.9, 1.15, 1.5, 2.2, 3.3};
  constexpr int kPoints = 8;
  std::complex<long double> h[kPoints], dh[kPoints];
  for (int i = 0; i < kPoints; ++i) {
    auto sample = response(Complex(0, points[i] * w));
    if (!sample) return {};
    h[i] = {sample->first.real(), sample->first.imag()};
    dh[i] = {sample->second.real(), sample->second.imag()};
  }
  // The normal equations of A c = rhs, rhs the response or, once c is known,
  // its derivative times the fitted denominator.
  auto solve = [&](const Coefficients* c, Coefficients& out) {
    std::array<long double, 5 * 6> normal{};
    for (int i = 0; i < kPoints; ++i) {
      std::complex<long double> p(0, points[i]);
      std::complex<long double> row[5] = {1.0L, p, p * p, -h[i] * p, -h[i] * p * p};
      std::complex<long double> rhs = c ? dh[i] * (1.0L + p * ((*c)[3] + p * (*c)[4])) : h[i];
      for (int part = 0; part < 2; ++part) {
        long double r[6];
        for (int k = 0; k < 5; ++k) r[k] = part == 0 ? row[k].real() : row[k].imag();
        r[5] = part == 0 ? rhs.real() : rhs.imag();
        for (int a = 0; a < 5; ++a)
          for (int b = 0; b < 6; ++b) normal[a * 6 + b] += r[a] * r[b];
      }
    }
    return SolveByElimination(5, normal.data(), out.data());
  };
  Coefficients c{}, dc{};
  // The order matters: the second solve reads the a1 and a2 that the first one found. The
  // logarithmic derivatives below divide by both, and f0 exists only for a positive a2.
  if (!solve(nullptr, c) || !solve(&c, dc) || !(c[3] != 0) || !(c[4] > 0)) return {};
  FigureSensitivity s;
  s.known = true;
  // f0 goes as a2^(-1/2) and Q is sqrt(a2) / a1. If a2 is proportional to x and a1 does not depend
  // on it, dc[4] / c[4] is 1, giving -0.5 for f0 and +0.5 for Q.
  s.f0 = static_cast<double>(-dc[4] / c[4] / 2);
  s.q = static_cast<double>(dc[4] / c[4] / 2 - dc[3] / c[3]);
  // These are the derivatives of the gains ReadFigures reports, b0, b2 / a2 and b1 / a1; a
  // quotient's logarithmic derivative is the difference of its terms'.
  switch (type) {
    case StageType::kLowPass:
      s.gain = static_cast<double>(dc[0] / c[0]);
      break;
    case StageType::kHighPass:
      s.gain = static_cast<double>(dc[2] / c[2] - dc[4] / c[4]);
      break;
    case StageType::kBandPass:
      s.gain = static_cast<double>(dc[1] / c[1] - dc[3] / c[3]);
      break;
  }
  return s;
}

const char* TypeName(StageType type) {
  switch (type) {
    case StageType::kLowPass:
      return "low-pass";
    case StageType::kHighPass:
      return "high-pass";
    case StageType::kBandPass:
      return "band-pass";
  }
  return "?";
}

SecondOrder FitSecondOrder(const std::function<std::optional<Complex>(Complex)>& response,
                           double w_guess) {
  SecondOrder result;
  double w = w_guess, w_fit = w_guess;
  std::optional<Coefficients> c;
  for (int pass = 0; pass < 3; ++pass) {
    c = Fit(response, w);
    if (!c) {
      result.note = FlatNote(response, w).value_or("the stage cannot be solved");
      return result;
    }
    w_fit = w;
    // Refit around the stage's own natural frequency, where the fit is best.
    long double a2 = (*c)[4];
    if (!(a2 > 0) || !std::isfinite(static_cast<double>(a2))) break;
    w = w_fit / std::sqrt(static_cast<double>(a2));
  }
  if (!Matches(response, w_fit, *c)) {
    result.note = "the stage is not of second order";
    return result;
  }
  if (OfLowerOrder(*c)) {
    result.note = LowerOrderNote(response, w_fit);
    return result;
  }
  ReadFigures(*c, w_fit, result);
  return result;
}

SecondOrder FitSecondOrderAt(const std::function<std::optional<Complex>(Complex)>& response,
                             double w) {
  SecondOrder result;
  std::optional<Coefficients> c = Fit(response, w);
  if (!c) {
    result.note = "the stage cannot be solved";
    return result;
  }
  // No refit is needed for a shifted f0, since ReadFigures corrects w by a2: 1.02 reads as about 1
  // percent below w / (2 pi).
  ReadFigures(*c, w, result);
  return result;
}

namespace {

void ReadFigures(const Coefficients& k, double w_fit, SecondOrder& result) {
  long double a1 = k[3], a2 = k[4];
  result.fitted = true;
  result.stable = a1 > 0 && a2 > 0;
  // Without a positive a2 there is no natural frequency, so f0 and Q become NaN, yet the fit still
  // counts as fitted and is marked unstable.
  long double root = a2 > 0 ? std::sqrt(a2) : NAN;
  result.f0 =
      a2 > 0 ? static_cast<double>(w_fit / root / (2 * std::numbers::pi_v<long double>)) : NAN;
  result.q = a2 > 0 ? static_cast<double>(root / a1) : NAN;
  // The numerator term that dominates at the natural frequency names the type.
  long double n0 = std::fabs(k[0]), n1 = std::fabs(k[1]) / (a2 > 0 ? root : 1),
              n2 = std::fabs(k[2]) / (a2 > 0 ? a2 : 1);
  if (n0 >= n1 && n0 >= n2) {
    result.type = StageType::kLowPass;
    result.gain = static_cast<double>(k[0]);
  } else if (n2 >= n1) {
    result.type = StageType::kHighPass;
    result.gain = static_cast<double>(k[2] / a2);
  } else {
    result.type = StageType::kBandPass;
    result.gain = static_cast<double>(k[1] / a1);
  }
}

}  // namespace
}  // namespace morvane::sim
