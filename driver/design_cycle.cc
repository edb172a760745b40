#include "driver/design_cycle.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <new>

#include "design/stage_design.h"
#include "driver/main_menu.h"
#include "driver/run_state.h"
#include "driver/specify_filter.h"
#include "platform/fatal_error.h"

namespace morvane {

namespace {

void ShowBanner(Console& console) {
  console.ClearScreen();
  console.Write("MORVANE -- VOSK Handbook Active LP/HP Filters\n");
  console.Write("\n");
  console.Write("All capacitances in nF, all resistances in ohms\n");
  console.Write("\n");
}

// The last lines of a report that ends the program.
void AwaitKeyToEnd(Console& console) {
  console.Write("Hit any key to return to system");
  console.AwaitAnyKey();
  console.Write("\n");
}

int ReportFatal(Console& console, const FatalError& failure) {
  if (console.Column() != 0) console.Write("\n");
  console.Write(FatalReport(failure));
  AwaitKeyToEnd(console);
  return 1;
}

// Cleared screen, banner, the four questions, stage design, then the main menu;
// again for every new filter. Returns when the user quits.
void RunDesignCycles(Console& console, RunState& run) {
  for (;;) {
    ShowBanner(console);
    CurrentDesign design;
    design.filter = SpecifyFilter(console, run.pi);
    design.design_values =
        DesignStages(StageDesign{console, design.filter, run.butterworth, run.e12});
    if (MainMenu(console, run, design) == MenuExit::kQuit) return;
  }
}

}  // namespace

int RunReportingFailures(Console& console, const std::function<int()>& program) {
  try {
    return program();
  } catch (const EndOfInput&) {
    console.Write("\n");
    std::fputs("morvane: end of input\n", stderr);
    return 1;
  } catch (const BreakKey&) {
    console.Write("\n");
    AwaitKeyToEnd(console);
    return 130;
  } catch (const FatalError& failure) {
    return ReportFatal(console, failure);
  } catch (const std::bad_alloc&) {
    return ReportFatal(console, FatalError{"Out of memory", "design cycle"});
  } catch (const std::exception&) {
    // A fault the standard library caught in the program, reported like a
    // broken precondition rather than left to end the program unexplained.
    return ReportFatal(console, FatalError{"Internal error", "design cycle"});
  }
}

int RunProgram(Console& console) {
  return RunReportingFailures(console, [&console] {
    RunState run = LoadTables();
    RunDesignCycles(console, run);
    return 0;
  });
}

}  // namespace morvane
