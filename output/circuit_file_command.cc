/*
 * Repeats the name question until ReplaceFileWhole succeeds; a failure is printed and leads back
 * to the prompt.
 */
#include "output/circuit_file_command.h"

#include "ask/ask.h"
#include "ask/console_channel.h"
#include "output/circuit_file_name.h"
#include "platform/file_failure.h"
#include "platform/file_system.h"
#include "values/print_item.h"

namespace morvane {

void RunCircuitFileCommand(Console& console, const std::string& contents,
                           std::string& default_name) {
  ConsoleChannel out(console);
  for (;;) {
    PrintText(out, "Name of new circuit file [", Separator::kAdjacent);
    PrintText(out, default_name, Separator::kAdjacent);
    PrintText(out, "]", Separator::kAdjacent);
    const std::string name = CircuitFileName(AskText(console, ": "), default_name);
    const CreateFailure failure = ReplaceFileWhole(name, contents);
    if (failure == CreateFailure::kNone) {
      // Set only after success, so an empty answer following a failed attempt still selects the
      // earlier default and not the name that just failed.
      default_name = name;
      return;
    }
    PrintText(out, CreateFailureMessage(failure), Separator::kEndOfLine);
  }
}

}  // namespace morvane
