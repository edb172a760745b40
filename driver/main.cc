#include "driver/design_cycle.h"
#include "platform/console.h"
#include "platform/signals.h"

int main() {
  morvane::InstallTerminationHandlers();
  auto console = morvane::OpenStandardConsole();
  return morvane::RunProgram(*console);
}
