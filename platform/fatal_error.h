#pragma once

#include <string>

namespace morvane {

// A failure the program does not handle itself (a failed write, an overflow in
// the design arithmetic). It travels up to the program entry, which shows
// `FatalReport`, then "Hit any key to return to system", and exits 1.
struct FatalError {
  std::string message;    // the failure's standard message: "Disk full", "Overflow"
  std::string where;      // where in the program it happened: "stage design"
  std::string note = {};  // what the user has lost, if anything; usually empty
};

// "<message> in <where>" and the note, if any, each on a line of its own.
inline std::string FatalReport(const FatalError& failure) {
  std::string report = failure.message + " in " + failure.where + "\n";
  if (!failure.note.empty()) report += failure.note + "\n";
  return report;
}

}  // namespace morvane
