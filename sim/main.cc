// morvane-sim: reads a MORVANE circuit file and runs its sweep and statistical check.
#include <iostream>
#include <string>
#include <vector>

#include "sim/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return morvane::sim::RunProgram(arguments, std::cout, std::cerr);
}
