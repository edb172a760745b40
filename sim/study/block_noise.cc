/*
 * Finds the noise a block puts out: how much each resistor and op-amp input contributes at a
 * frequency, what that adds up to over a band, and which source accounts for how much.
 * NoiseSources lists the sources once from the model. At each frequency one adjoint solve then
 * gives the transfer from every source to the output. BandIntegral joins successive frequencies
 * into a total and a part per source, which FiguresOf turns into volts and shares, largest first.
 * Until that sort, index k means the same source in the terms, the sources, the densities and the
 * integral's parts.
 */
#include "sim/study/block_noise.h"

#include <algorithm>
#include <cmath>

#include "sim/solve/designators.h"
#include "sim/solve/response_units.h"

namespace morvane::sim {
namespace {

// The squared magnitude, not the magnitude: 3 + 4i gives 25. The weights it multiplies are squared
// densities too.
double Power(Complex transfer) { return std::norm(transfer); }

}  // namespace

NoiseSources::NoiseSources(const BlockModel& model, double temperature_k)
    : model_(model), four_k_t_(4 * kBoltzmann * temperature_k) {
  for (std::size_t i = 0; i < model.admittances.size(); ++i) {
    const Admittance& y = model.admittances[i];
    // Capacitors and an op-amp's own fixed admittances have no thermal noise.
    if (y.capacitor || y.fixed == FixedPart::kOpAmp) continue;
    Term term;
    term.a = y.a, term.b = y.b;
    if (y.part >= 0) {
      term.admittance = static_cast<int>(i);
      // The squared current density 4kT / R: 1 kohm at 300 K gives about 1.66e-23 A^2/Hz. The
      // surroundings' resistances below are held as conductances, so they multiply instead.
      term.weight = four_k_t_ / model.nominal[static_cast<std::size_t>(y.part)];
      sources_.push_back({NoiseKind::kResistor, y.part});
    } else {
      term.weight = four_k_t_ * y.fixed_conductance;
      sources_.push_back({y.fixed == FixedPart::kSource ? NoiseKind::kSourceResistance
                                                        : NoiseKind::kLoadResistance,
                          -1});
    }
    terms_.push_back(term);
  }
  for (std::size_t i = 0; i < model.sources.size(); ++i) {
    const ControlledSource& source = model.sources[i];
    if (source.noise.voltage > 0) {
      Term term;
      term.amplifier = static_cast<int>(i);
      term.weight = source.noise.voltage * source.noise.voltage;
      term.corner = source.noise.voltage_corner;
      sources_.push_back({NoiseKind::kOpAmpVoltage, source.part});
      terms_.push_back(term);
    }
    if (source.noise.current > 0) {
      Term term;
      term.a = source.plus, term.b = source.minus;
      term.weight = source.noise.current * source.noise.current;
      term.corner = source.noise.current_corner;
      sources_.push_back({NoiseKind::kOpAmpCurrent, source.part});
      terms_.push_back(term);
    }
    opamp_noise_ = opamp_noise_ || source.noise.voltage > 0 || source.noise.current > 0;
  }
}

// Fills `power` with each source's squared output density at `hz`, which must be above zero. On a
// failed solve it returns false and `power` is all zeros.
bool NoiseSources::Densities(BlockSolver& solver, double hz, const std::vector<double>& values,
                             std::vector<double>& power) const {
  power.assign(terms_.size(), 0);
  if (!solver.SolveAdjoint(Complex(0, kTwoPi * hz), values, model_.output)) return false;
  for (std::size_t k = 0; k < terms_.size(); ++k) {
    const Term& term = terms_[k];
    // Flicker noise below the corner: with a corner of 100 Hz the density is doubled at 100 Hz and
    // 11 times the flat one at 10 Hz.
    const double shape = term.corner > 0 ? 1 + term.corner / hz : 1;
    if (term.amplifier >= 0) {
      power[k] = term.weight * shape * Power(solver.SourceTransfer(term.amplifier));
    } else if (sources_[k].kind == NoiseKind::kOpAmpCurrent) {
      // Two sources of their own, one into each input.
      power[k] = term.weight * shape *
                 (Power(solver.CurrentTransfer(term.a)) + Power(solver.CurrentTransfer(term.b)));
    } else {
      // A current across the resistor: into one end, out of the other; its
      // weight for the nominal value worked out once.
      const double weight =
          term.admittance >= 0 && &values != &model_.nominal
              ? four_k_t_ / values[static_cast<std::size_t>(
                                model_.admittances[static_cast<std::size_t>(term.admittance)].part)]
              : term.weight;
      // The same current enters one end and leaves the other, so the transfers are subtracted
      // before squaring; powers add only for independent sources.
      power[k] = weight * Power(solver.CurrentTransfer(term.a) - solver.CurrentTransfer(term.b));
    }
  }
  return true;
}

// The area under a density that is a straight line on log-log axes between two points, with 0 < f1
// < f2. A 1/f density falling from 1 to 0.1 over 1 to 10 Hz gives ln 10 = 2.30, where a trapezoid
// would give 4.95.
double PowerLawIntegral(double f1, double s1, double f2, double s2) {
  // A density that vanishes at an end follows no power law: the trapezoid.
  if (!(s1 > 0) || !(s2 > 0)) return (s1 + s2) / 2 * (f2 - f1);
  // s = s1 (f / f1)^p: the integral is s1 f1 L (e^q - 1) / q, with
  // L = ln(f2 / f1) and q = (p + 1) L = ln(s2 f2 / (s1 f1)).
  const double span = std::log(f2 / f1);
  const double q = std::log(s2 * f2 / (s1 * f1));
  // At q = 0, a pure 1/f slope, the quotient would be 0 / 0 and its limit is 1; expm1 keeps the
  // digits when q is merely small.
  const double growth = q == 0 ? 1 : std::expm1(q) / q;
  return s1 * f1 * span * growth;
}

// Takes the points in ascending frequency, each with the densities in the same source order. The
// first call only stores its point, since an interval needs two.
void BandIntegral::Add(double hz, const std::vector<double>& power) {
  double sum = 0;
  for (double p : power) sum += p;
  if (started_) {
    const double interval = PowerLawIntegral(last_hz_, last_total_, hz, sum);
    // Each source's part of the interval goes by density times frequency at both ends, so the
    // parts add up to the total. Densities 3 and 1 at 1 Hz, then 1 and 1 at 2 Hz, make `whole` 8
    // and split the interval 5/8 to 3/8.
    const double whole = last_total_ * last_hz_ + sum * hz;
    total_ += interval;
    if (whole > 0)
      for (std::size_t k = 0; k < power.size(); ++k)
        parts_[k] += interval * (last_[k] * last_hz_ + power[k] * hz) / whole;
  }
  started_ = true;
  last_hz_ = hz;
  last_total_ = sum;
  last_ = power;
}

// `pass_band_gain` is a plain ratio, not dB: 10 mV at the output behind a gain of 10 is 1 mV at
// the input. The contributions' RMS values add as squares, while their shares add directly.
NoiseFigures FiguresOf(const NoiseSources& sources, const BandIntegral& integral,
                       const NoiseBand& band, double pass_band_gain) {
  NoiseFigures figures;
  figures.band = band;
  figures.opamp_noise = sources.opamp_noise();
  figures.rms_v = std::sqrt(integral.total());
  figures.input_rms_v = figures.rms_v / pass_band_gain;
  for (std::size_t k = 0; k < sources.sources().size(); ++k) {
    const double power = integral.parts()[k];
    NoiseContribution contribution;
    contribution.source = sources.sources()[k];
    contribution.share = integral.total() > 0 ? power / integral.total() : 0;
    contribution.rms_v = std::sqrt(power);
    figures.contributions.push_back(contribution);
  }
  std::stable_sort(figures.contributions.begin(), figures.contributions.end(),
                   [](const NoiseContribution& a, const NoiseContribution& b) {
                     return a.share > b.share;
                   });
  return figures;
}

// `block` must be the one the model was built from, as part numbers index its parts. Source and
// load resistances carry part -1, so they leave the loop pass before that number is used as an
// index.
void NameContributions(const Block& block, NoiseFigures& figures) {
  const std::vector<std::string> designators = Designators(block);
  for (NoiseContribution& c : figures.contributions) {
    switch (c.source.kind) {
      case NoiseKind::kSourceResistance:
        c.label = "source resistance";
        continue;
      case NoiseKind::kLoadResistance:
        c.label = "load resistance";
        continue;
      default:
        break;
    }
    const auto part = static_cast<std::size_t>(c.source.part);
    c.designator = designators[part];
    c.line = block.parts[part].line;
    c.label = PartLabel(block.parts[part], c.designator);
    if (c.source.kind == NoiseKind::kOpAmpVoltage) c.label += " en";
    if (c.source.kind == NoiseKind::kOpAmpCurrent) c.label += " in";
  }
}

std::vector<double> NoiseBandPoints(const NoiseBand& band, double per_decade) {
  const double decades = std::log10(band.high_hz / band.low_hz);
  // The small allowance stops rounding in the logarithm from adding an interval: 10 Hz to 1 kHz at
  // 10 per decade is 20 intervals, hence 21 points. Even a very narrow band keeps one interval, so
  // both its edges are there.
  const int intervals = std::max(1, static_cast<int>(std::ceil(decades * per_decade - 1e-9)));
  std::vector<double> hz;
  for (int i = 0; i <= intervals; ++i)
    hz.push_back(i == 0           ? band.low_hz
                 : i == intervals ? band.high_hz
                                  : band.low_hz * std::pow(10.0, decades * i / intervals));
  return hz;
}

// `values` replaces the nominal part values in both the solves and the resistors' noise. One
// failed solve makes the whole result NaN rather than the sum of part of the band.
double RmsOutputNoise(const BlockModel& model, const std::vector<double>& values,
                      const NoiseBand& band, double temperature_k, double per_decade) {
  const NoiseSources sources(model, temperature_k);
  BlockSolver solver(model, SolveMode::kSections);
  BandIntegral integral(sources.sources().size());
  std::vector<double> power;
  for (double hz : NoiseBandPoints(band, per_decade)) {
    if (!solver.Solve(Complex(0, kTwoPi * hz), values, true) ||
        !sources.Densities(solver, hz, values, power))
      return NAN;
    integral.Add(hz, power);
  }
  return std::sqrt(integral.total());
}

}  // namespace morvane::sim
