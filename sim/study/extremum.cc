#include "sim/study/extremum.h"

#include <cmath>

namespace morvane::sim {

double LargestBetween(const std::function<double(double)>& f, Sample low, Sample inside,
                      Sample high, double tolerance) {
  constexpr double kGolden = 0.3819660112501051;  // (3 - sqrt 5) / 2
  // Brent's minimum of -f: x the best point, w the second best, v the one
  // before; the samples stand in for the first two, and a step as long as
  // the bracket lets the first parabola be tried.
  double a = low.x, b = high.x;
  double x = inside.x, w = low.x, v = high.x;
  double fx = -inside.value, fw = -low.value, fv = -high.value;
  if (fv < fw) std::swap(v, w), std::swap(fv, fw);
  double d = 0, e = b - a;
  for (int step = 0; step < 100; ++step) {
    const double middle = (a + b) / 2;
    const double tol1 = tolerance, tol2 = 2 * tol1;
    if (std::fabs(x - middle) <= tol2 - (b - a) / 2) break;
    bool golden = true;
    if (std::fabs(e) > tol1) {
      double r = (x - w) * (fx - fv);
      double q = (x - v) * (fx - fw);
      double p = (x - v) * q - (x - w) * r;
      q = 2 * (q - r);
      if (q > 0) p = -p;
      q = std::fabs(q);
      const double previous = e;
      e = d;
      if (std::fabs(p) < std::fabs(q * previous / 2) && p > q * (a - x) && p < q * (b - x)) {
        d = p / q;
        const double u = x + d;
        if (u - a < tol2 || b - u < tol2) d = middle >= x ? tol1 : -tol1;
        golden = false;
      }
    }
    if (golden) {
      e = x >= middle ? a - x : b - x;
      d = kGolden * e;
    }
    const double u = std::fabs(d) >= tol1 ? x + d : x + (d >= 0 ? tol1 : -tol1);
    const double fu = -f(u);
    if (fu <= fx) {
      (u >= x ? a : b) = x;
      v = w, fv = fw;
      w = x, fw = fx;
      x = u, fx = fu;
    } else {
      (u < x ? a : b) = u;
      if (fu <= fw || w == x) {
        v = w, fv = fw;
        w = u, fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u, fv = fu;
      }
    }
  }
  return x;
}

}  // namespace morvane::sim
