// Where a low-pass stops falling. With an output resistance the op-amp
// holds its output low only while its loop gain lasts: above that the
// signal leaks from the junction through the feedback capacitor into the
// output resistance, and the stop band comes back up to the level that
// divider sets. Searched above the pass band, beyond the sweep if need be.
#pragma once

#include <cmath>

#include "sim/study/block_probe.h"

namespace morvane::sim {

struct StopBandFloor {
  bool found = false;                     // false: the gain falls all the way to scan_end_hz
  double floor_hz = NAN, floor_db = NAN;  // the gain's first minimum above from_hz
  double rise_hz = NAN, rise_db = NAN;    // its largest above the floor, up to scan_end_hz
  double scan_end_hz = 0;
};

// The gain scanned at 40 points a decade from from_hz to to_hz, the minimum
// and the rise refined between their neighbours. A minimum counts when the
// gain comes back up by at least 0.1 dB after it.
StopBandFloor FindStopBandFloor(BlockProbe& probe, double from_hz, double to_hz);

}  // namespace morvane::sim
