// morvane-sim: reads a MORVANE circuit file and runs its sweep and statistical check.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/program.h"
#include "sim/report/output_file.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  morvane::sim::IgnoreFileSizeSignal();
  // The whole of standard output is written at the end, so that its every
  // failure is seen with its cause.
  std::ostringstream out;
  int status = morvane::sim::RunProgram(arguments, out, std::cerr);
  return morvane::sim::WriteStandardOutput(out.view(), status, std::cerr);
}
