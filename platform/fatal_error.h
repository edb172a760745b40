#pragma once

#include <string>

namespace morvane {

// A failure the program does not handle itself (a failed write, an overflow in
// the design arithmetic). It travels up to the program entry, which shows
// "<message> in <where>", then "Hit any key to return to system", and exits 1.
struct FatalError {
  std::string message;  // the failure's standard message: "Disk full", "Overflow"
  std::string where;    // where in the program it happened: "stage design"
};

}  // namespace morvane
