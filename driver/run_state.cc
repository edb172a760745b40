/*
 * Builds the run's series, pi and coefficient table once, for every design cycle to read in turn.
 */
#include "driver/run_state.h"

#include "design/filter_spec.h"

namespace morvane {

RunState LoadTables() {
  return RunState{
      .e12 = format::MakeE12(),
      .e24 = format::MakeE24(),
      .e96 = format::MakeE96(),
      .pi = SinglePi(),
      .butterworth = MakeButterworthTable(),
      .default_circuit_file_name = "MORVANE.CKT",
  };
}

}  // namespace morvane
