// Circuit files for tests, written the way morvane writes them (CRLF lines,
// header, blocks FILT, FSV5, FSV1, FREQ and STAT), from the stage formulas,
// so the simulator's tests do not need morvane itself.
#pragma once

#include <string>

namespace morvane::sim::testing {

struct DesignRequest {
  char kind = 'L';  // 'L' or 'H'
  int stages = 2;
  double gain = 1;
  double fc = 1000;
};

std::string DesignedCircuitFile(const DesignRequest& request);

}  // namespace morvane::sim::testing
