#include "sim/solve/stage_fit.h"

#include <array>
#include <cmath>
#include <numbers>

#include "sim/solve/wide_elimination.h"

namespace morvane::sim {
namespace {

using Coefficients = std::array<long double, 5>;  // b0 b1 b2 a1 a2, in p = s / w

std::complex<long double> Evaluate(const Coefficients& c, std::complex<long double> p) {
  return (c[0] + p * (c[1] + p * c[2])) / (1.0L + p * (c[3] + p * c[4]));
}

// Least squares over the sample points of b0 + b1 p + b2 p^2 - H p a1 - H p^2 a2 = H.
std::optional<Coefficients> Fit(const std::function<std::optional<Complex>(Complex)>& response,
                                double w) {
  std::array<long double, 5 * 6> normal{};  // five rows, the right-hand side last
  for (double x : kFitPoints) {
    auto h = response(Complex(0, x * w));
    if (!h) return std::nullopt;
    std::complex<long double> p(0, x), hh(h->real(), h->imag());
    std::complex<long double> row[5] = {1.0L, p, p * p, -hh * p, -hh * p * p};
    for (int part = 0; part < 2; ++part) {
      long double r[6];
      for (int k = 0; k < 5; ++k) r[k] = part == 0 ? row[k].real() : row[k].imag();
      r[5] = part == 0 ? hh.real() : hh.imag();
      // The upper triangle and the right-hand side: the lower one mirrors it.
      for (int i = 0; i < 5; ++i)
        for (int j = i; j < 6; ++j) normal[i * 6 + j] += r[i] * r[j];
    }
  }
  // r[i] r[j] is r[j] r[i] to the bit, summed in the same order.
  for (int i = 1; i < 5; ++i)
    for (int j = 0; j < i; ++j) normal[i * 6 + j] = normal[j * 6 + i];
  Coefficients c{};
  if (!SolveByElimination(5, normal.data(), c.data())) return std::nullopt;
  return c;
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
  if (!solve(nullptr, c) || !solve(&c, dc) || !(c[3] != 0) || !(c[4] > 0)) return {};
  FigureSensitivity s;
  s.known = true;
  s.f0 = static_cast<double>(-dc[4] / c[4] / 2);
  s.q = static_cast<double>(dc[4] / c[4] / 2 - dc[3] / c[3]);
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
      result.note = "the stage cannot be solved";
      return result;
    }
    w_fit = w;
    // Refit around the stage's own natural frequency, where the fit is best.
    long double a2 = (*c)[4];
    if (!(a2 > 0) || !std::isfinite(static_cast<double>(a2))) break;
    w = w_fit / std::sqrt(static_cast<double>(a2));
  }
  for (double x : {0.42, 1.3, 2.7}) {
    auto h = response(Complex(0, x * w_fit));
    if (!h) break;
    std::complex<long double> expected(h->real(), h->imag());
    std::complex<long double> got = Evaluate(*c, std::complex<long double>(0, x));
    if (std::abs(got - expected) > 1e-6L * std::abs(expected) + 1e-300L) {
      result.note = "the stage is not of second order";
      return result;
    }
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
  ReadFigures(*c, w, result);
  return result;
}

namespace {

void ReadFigures(const Coefficients& k, double w_fit, SecondOrder& result) {
  long double a1 = k[3], a2 = k[4];
  result.fitted = true;
  result.stable = a1 > 0 && a2 > 0;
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
