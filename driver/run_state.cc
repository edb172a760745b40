#include "design/filter_spec.h"
#include "driver/run_state.h"

namespace morvane {

RunState LoadTables() {
  RunState run;
  run.e24 = MakeE24();
  run.e12 = MakeE12();
  run.e96 = MakeE96();
  run.pi = SinglePi();
  run.butterworth = ButterworthTable(ButterworthRows());
  run.default_circuit_file_name = "MORVANE.CKT";
  return run;
}

}  // namespace morvane
