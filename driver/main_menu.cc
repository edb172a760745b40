/*
 * Carries out commands on a finished design until the user leaves it. Listings and circuit files
 * are made afresh from the stored stage values at each command, so the 5 % and 1 % sets do not
 * build on each other and can be asked for in any order.
 */
#include "driver/main_menu.h"

#include "ask/ask.h"
#include "ask/choice_letter.h"
#include "ask/console_channel.h"
#include "output/circuit_file.h"
#include "output/circuit_file_command.h"
#include "output/component_listing.h"
#include "values/value_set.h"

namespace morvane {

namespace {

void ShowListing(Console& console, const RunState& run, const CurrentDesign& design,
                 ValueSetKind kind) {
  ConsoleChannel out(console);
  PrintComponentListing(out, BuildValueSet(kind, design.design_values, run.e24, run.e96),
                        design.filter.kind);
}

}  // namespace

MenuExit MainMenu(Console& console, RunState& run, CurrentDesign& design) {
  for (;;) {
    // A letter that matches none of the tests below falls through them and the menu is asked
    // again.
    const std::string command = ChoiceLetter(AskText(
        console, "N)ew filter, V)iew values, 1)% values, 5)% values, C)ircuit file, Q)uit? "));
    if (command == "N") return MenuExit::kNewFilter;
    if (command == "Q") return MenuExit::kQuit;
    if (command == "V") ShowListing(console, run, design, ValueSetKind::kExact);
    if (command == "5") ShowListing(console, run, design, ValueSetKind::kFivePercent);
    if (command == "1") ShowListing(console, run, design, ValueSetKind::kOnePercent);
    if (command == "C") {
      const std::string contents =
          RenderCircuitFile(design.filter, design.design_values, run.e24, run.e96);
      // The default name belongs to the run, not the design, so a change to it outlasts N.
      RunCircuitFileCommand(console, contents, run.default_circuit_file_name);
    }
  }
}

}  // namespace morvane
