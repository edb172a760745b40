/*
 * Builds the text of a complete Butterworth filter circuit file for tests to read back.
 * DesignedCircuitFile has Design compute the exact parts of each stage once, then has Block write
 * those same stages three times: unrounded, with E24 resistors and with E96 resistors. Capacitors
 * are already E12 values when they leave Design, so the blocks differ only in resistors, tags and
 * names. A sweep section and a gain check around the corner frequency close the file.
 */
#include "tests/sim/design_fixture.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace morvane::sim::testing {
namespace {

// Each series ends with 10 so that its last step has an upper neighbour: 9.5 lies between 8.2 and
// 10.
const std::vector<double> kE12 = {1, 1.2, 1.5, 1.8, 2.2, 2.7, 3.3, 3.9, 4.7, 5.6, 6.8, 8.2, 10};
const std::vector<double> kE24 = {1.0, 1.1, 1.2, 1.3, 1.5, 1.6, 1.8, 2.0, 2.2, 2.4, 2.7, 3.0, 3.3,
                                  3.6, 3.9, 4.3, 4.7, 5.1, 5.6, 6.2, 6.8, 7.5, 8.2, 9.1, 10};
const std::vector<double> kE96 = {
    1,    1.02, 1.05, 1.07, 1.1,  1.13, 1.15, 1.18, 1.21, 1.24, 1.27, 1.3,  1.33, 1.37,
    1.4,  1.43, 1.47, 1.5,  1.54, 1.58, 1.62, 1.65, 1.69, 1.74, 1.78, 1.82, 1.87, 1.91,
    1.96, 2,    2.05, 2.10, 2.15, 2.21, 2.26, 2.32, 2.37, 2.43, 2.49, 2.55, 2.61, 2.67,
    2.74, 2.8,  2.87, 2.94, 3.01, 3.09, 3.16, 3.24, 3.32, 3.4,  3.48, 3.57, 3.65, 3.74,
    3.83, 3.92, 4.02, 4.12, 4.22, 4.32, 4.42, 4.53, 4.64, 4.75, 4.87, 4.99, 5.11, 5.23,
    5.36, 5.49, 5.62, 5.76, 5.9,  6.04, 6.19, 6.34, 6.49, 6.65, 6.81, 6.98, 7.15, 7.32,
    7.5,  7.68, 7.87, 8.06, 8.25, 8.45, 8.66, 8.87, 9.09, 9.31, 9.53, 9.76, 10};
// Row stages - 1, one 1/Q per stage: 0.7649 is Q = 1.307. Four rows limit a request to 1 to 4
// stages.
const double kDamping[4][4] = {
    {1.413}, {0.7649, 1.847}, {0.5174, 1.931, 1.414}, {0.3901, 1.662, 1.961, 1.111}};

// Rounds to the series member below when `lower` is set, else to the nearest by difference, a tie
// going up. With kE12, 23.09 becomes 22.
double Standard(double x, const std::vector<double>& series, bool lower) {
  if (x == 0) return 0;
  double decade = std::pow(10.0, std::floor(std::log10(x)));
  double m = x / decade;
  // Rounding in log10 can leave m at 10, which no interval below holds.
  if (m >= 10) decade *= 10, m /= 10;
  for (std::size_t i = 0; i + 1 < series.size(); ++i)
    if (series[i] <= m && m < series[i + 1])
      return (lower || m - series[i] < series[i + 1] - m ? series[i] : series[i + 1]) * decade;
  return 0;
}

// Seven significant digits, no leading zero before the point.
std::string Text(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.7g", v);
  std::string s = buffer;
  if (s.rfind("0.", 0) == 0) s.erase(0, 1);
  return s;
}

// Farads and ohms. r3 and r4 set the stage gain k = 1 + r4/r3; at unity they hold 1e23 and 0,
// which Block recognises.
struct Stage {
  double c1, c2, r1, r2, r3, r4;
};

std::vector<Stage> Design(const DesignRequest& r) {
  // The total gain is split evenly: 10 over two stages is 3.162 each.
  const double k = std::pow(r.gain, 1.0 / r.stages), w = r.fc * 2 * M_PI;
  const double common = Standard(10000 / r.fc, kE12, false);
  std::vector<Stage> stages;
  for (int i = 0; i < r.stages; ++i) {
    double a = kDamping[r.stages - 1][i];
    Stage s{};
    if (r.kind == 'L') {
      // This is the largest c1 with a real solution for r1, so it is rounded down, never up. At
      // 1000 Hz, gain 10, the first of two stages has a limit of 23.09 nF and gets 22 nF.
      double c1 = Standard((a * a + (4 * k - 4)) / 4 * common, kE12, true) * 1e-9,
             c2 = common * 1e-9;
      // Clamped so that rounding error at the limit cannot put a negative number under the root.
      double d = std::max(0.0, (a * a + (4 * k - 4)) * c2 * c2 - 4 * c1 * c2);
      s = {c1, c2, 2 / ((a * c2 + std::sqrt(d)) * w), 0, 0, 0};
      s.r2 = 1 / (w * w * s.r1 * c2 * c1);
      // r3 and r4 in parallel equal r1 + r2, and r4/r3 is k - 1.
      s.r3 = k == 1 ? 1e23 : (s.r1 + s.r2) / (k - 1) * k;
      s.r4 = k == 1 ? 0 : (s.r1 + s.r2) * k;
    } else {
      double c = common * 1e-9;
      // With the root in the denominator, the formula also holds at k = 1, with no division by k -
      // 1.
      s = {c, c, 4 / ((std::sqrt(a * a + (8 * k - 8)) + a) * c * w), 0, 0, 0};
      s.r2 = 1 / (s.r1 * c * c * w * w);
      s.r3 = k == 1 ? 1e23 : k / (k - 1) * s.r1;
      s.r4 = k == 1 ? 0 : k * s.r1;
    }
    stages.push_back(s);
  }
  return stages;
}

std::string Block(const DesignRequest& r, const std::vector<Stage>& stages, const std::string& name,
                  const std::string& tag, const std::vector<double>* series) {
  // A null series keeps the exact values.
  auto round = [&](double v) { return series ? Standard(v, *series, false) : v; };
  std::string out = "BLK\r\n";
  for (std::size_t i = 0; i < stages.size(); ++i) {
    const Stage& s = stages[i];
    // Stage 1 uses nodes 12 to 15, stage 2 nodes 22 to 25. Node b - 7 is the block input 4 for the
    // first stage and the previous output after that: 21 - 7 = 14.
    int b = 10 * static_cast<int>(i + 1) + 1;
    auto node = [](int n) {
      std::string text(1, ' ');
      text += std::to_string(n);
      text += ' ';
      return text;
    };
    auto res = [&](int a, int c, double v) {
      return "   RES" + node(a) + node(c) + "R=" + Text(v) + tag + "\r\n";
    };
    auto cap = [&](int a, int c, double v) {
      return "   CAP" + node(a) + node(c) + "C=" + Text(v * 1e9) + "nF" + tag + "\r\n";
    };
    out += "   * Stage " + std::to_string(i + 1) + " \r\n";
    std::string amp = "   OPA" + node(b + 4) + node(b + 3) + node(b + 2) + "A=1e6 R1=0 R2=0\r\n";
    if (r.kind == 'L')
      out += res(b - 7, b + 1, round(s.r1)) + res(b + 1, b + 2, round(s.r2)) + cap(b + 2, 0, s.c1) +
             amp + cap(b + 3, b + 1, s.c2);
    else
      out += cap(b - 7, b + 1, s.c1) + cap(b + 1, b + 2, s.c2) + res(b + 2, 0, round(s.r1)) + amp +
             res(b + 3, b + 1, round(s.r2));
    // At unity gain this leg is left out and a short ties the inverting input to the output.
    if (s.r3 < 1e20) out += res(b + 4, 0, round(s.r3));
    out +=
        s.r4 == 0 ? "   SHO" + node(b + 4) + node(b + 3) + "\r\n" : res(b + 4, b + 3, round(s.r4));
  }
  out += name + " : 2POR 4 " + std::to_string(10 * stages.size() + 4) + " \r\nEND\r\n";
  return out;
}

}  // namespace

std::string DesignedCircuitFile(const DesignRequest& r) {
  std::vector<Stage> stages = Design(r);
  // A Butterworth response is about 3 dB down at fc, so the window is 2 to 4 dB below the passband
  // gain: 16 to 18 dB for a gain of 10.
  double gdb = 20 * std::log10(r.gain);
  std::string kind = r.kind == 'L' ? "low-pass" : "high-pass";
  std::string out = "* Butterworth active " + kind +
                    " filter designed by MORVANE.BAS\r\n*\r\n* Filter specifications:\r\n";
  out += "*    Stages: " + std::to_string(r.stages) + " (order = " + std::to_string(2 * r.stages) +
         ")\r\n";
  out += "*        Fc: " + Text(r.fc) + " Hz\r\n*      Gain: " + Text(r.gain) + " \r\n*\r\n";
  out += "* Circuit with exact resistor values\r\n" + Block(r, stages, "FILT", "", nullptr);
  out += "*\r\n* Circuit with standard 5% resistor values\r\n" +
         Block(r, stages, "FSV5", " #UD 5%#", &kE24);
  out += "*\r\n* Circuit with standard 1% resistor values\r\n" +
         Block(r, stages, "FSV1", " #UD 1%#", &kE96);
  out += "*\r\nFREQ\r\n   ESTP 10 20000 100\r\n   " + Text(r.fc) + " \r\nEND\r\n*\r\nSTAT\r\n";
  out += "   FSV1  ; FSV5 to check 5% values, FSV1 to check 1% values\r\n";
  out +=
      "   F = " + Text(r.fc) + " MVG3= " + Text(gdb - 4) + "dB, " + Text(gdb - 2) + "dB\r\nEND\r\n";
  return out;
}

}  // namespace morvane::sim::testing
