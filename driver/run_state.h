#pragma once

#include <string>

#include "design/butterworth_table.h"
#include "format/series.h"

namespace morvane {

// What lives for the whole run: made once by LoadTables at start-up; only the
// default circuit file name changes afterwards, with each file created.
struct RunState {
  format::Series e12, e24, e96;
  float pi;
  ButterworthTable butterworth;
  std::string default_circuit_file_name;
};

RunState LoadTables();

}  // namespace morvane
