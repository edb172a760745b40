#include "driver/command_line.h"
#include "driver/design_cycle.h"
#include "platform/console.h"
#include "platform/signals.h"
#include "platform/standard_output.h"

int main(int argc, char** argv) {
  if (const auto status = morvane::HandleCommandLine(argc, argv)) {
    return morvane::FinishStandardOutput(*status);
  }
  morvane::InstallTerminationHandlers();
  int status = 0;
  {
    // The console is put away (the terminal restored) before standard output
    // is closed.
    auto console = morvane::OpenStandardConsole();
    status = morvane::RunProgram(*console);
  }
  return morvane::FinishStandardOutput(status);
}
