// The words of a circuit file: morvane writes them in capitals, morvane-sim
// reads them in any case.
#pragma once

namespace morvane::format {

// The sections, each closed by a line of its own: END.
inline constexpr char kBlock[] = "BLK";         // one netlist block
inline constexpr char kFrequencies[] = "FREQ";  // the sweep
inline constexpr char kStatCheck[] = "STAT";    // the statistical check
inline constexpr char kEnd[] = "END";

// A block's element lines, and its closing line "NAME : 2POR input output".
inline constexpr char kResistor[] = "RES";
inline constexpr char kCapacitor[] = "CAP";
inline constexpr char kOpAmp[] = "OPA";
inline constexpr char kShort[] = "SHO";
inline constexpr char kTwoPort[] = "2POR";

// FREQ's range line "ESTP start stop points"; STAT's window line
// "F = frequency MVG3= low dB, high dB", MVG3 the gain in decibels.
inline constexpr char kSweepRange[] = "ESTP";
inline constexpr char kGainTrace[] = "MVG3";

// The tolerance tag after a part's value, as morvane writes it: the value
// spread uniformly within 5 % or 1 %.
inline constexpr char kFivePercentTag[] = " #UD 5%#";
inline constexpr char kOnePercentTag[] = " #UD 1%#";

}  // namespace morvane::format
