#include "driver/command_line.h"
#include "driver/design_cycle.h"
#include "platform/console.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  if (const auto status = morvane::HandleCommandLine(argc, argv)) return *status;
  morvane::InstallTerminationHandlers();
  auto console = morvane::OpenStandardConsole();
  return morvane::RunProgram(*console);
}
