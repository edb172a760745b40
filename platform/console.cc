#include "platform/console.h"

#include <unistd.h>

namespace morvane {

std::unique_ptr<Console> OpenStandardConsole() {
  if (isatty(STDIN_FILENO)) return MakeTerminalConsole(STDIN_FILENO, STDOUT_FILENO);
  // Output to a terminal still takes the terminal's clear screen.
  return MakePipeConsole(stdin, stdout, !isatty(STDOUT_FILENO));
}

}  // namespace morvane
