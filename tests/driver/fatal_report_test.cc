/*
 * Checks the exit status and the exact screen text that RunReportingFailures leaves behind when
 * the program it runs throws or returns normally. A table pairs small lambdas with the result
 * expected of them. RunOnPipe runs one lambda on a console over in-memory streams and hands back
 * both results as an Outcome, which the test compares with the table. Every run builds its own
 * streams and console, so no case sees another's output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "design/butterworth_table.h"
#include "driver/design_cycle.h"
#include "format/series.h"
#include "platform/console.h"
#include "platform/fatal_error.h"
#include "values/nearest_standard.h"

namespace morvane {
namespace {

struct Outcome {
  int status;
  std::string screen;
};

// Runs `program` on a pipe console with no input left, as a script would.
Outcome RunOnPipe(const std::function<int(Console&)>& program) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  // The stream has length 0, so the first read meets the end of the input.
  char nothing[1] = {0};
  std::FILE* in = fmemopen(nothing, 0, "r");
  int status = 0;
  {
    // The inner block destroys the console before the streams it was given are closed.
    auto console = MakePipeConsole(in, out, true);
    status = RunReportingFailures(*console, [&] { return program(*console); });
  }
  std::fclose(in);
  // Closing flushes the stream and settles text and size; read before this, they could be stale or
  // still null.
  std::fclose(out);
  Outcome outcome{status, std::string(text, size)};
  // open_memstream allocates the buffer with malloc and leaves it to the caller, so it is freed
  // once the string has copied it.
  std::free(text);
  return outcome;
}

// A broken precondition deep in values/ or design/ ends the program the way
// "Overflow" does, with the operation named; so does any other failure the
// program does not handle.
TEST(FatalReport, EveryUnhandledFailureEndsWithItsReport) {
  struct Case {
    const char* what;
    std::function<int(Console&)> program;
    int status;
    std::string screen;
  };
  // Exceptions that are not a FatalError name no operation, so the reports for at(1) on an empty
  // vector and for bad_alloc say "design cycle". BreakKey gives 130, the shell's 128 + 2 for
  // SIGINT.
  const std::vector<Case> cases = {
      {"a value below 0 for the nearest-value search",
       [](Console& console) {
         // Leaves the line open, so the expected screen has a line end between this prompt and the
         // report.
         console.Write("C1 (nF): ");
         NearestStandard(-1.0f, Rounding::kNearest, format::MakeE12());
         return 0;
       },
       1, "C1 (nF): \nInternal error in NearestStandard\nHit any key to return to system\n"},
      {"a stage beyond the design's stage count",
       [](Console&) { return static_cast<int>(MakeButterworthTable()(2, 3)); }, 1,
       "Internal error in ButterworthTable\nHit any key to return to system\n"},
      {"an overflow in the stage design",
       [](Console&) -> int {
         throw FatalError{"Overflow", "stage design"};
       },
       1, "Overflow in stage design\nHit any key to return to system\n"},
      {"a circuit file rewritten in place whose device failed halfway",
       [](Console&) -> int {
         // The third string is expected on a line of its own, between the report and the key
         // prompt.
         throw FatalError{"Device I/O error", "circuit file writer",
                          "The earlier text of RO/F.CKT could not be kept"};
       },
       1,
       "Device I/O error in circuit file writer\nThe earlier text of RO/F.CKT could not be "
       "kept\nHit any key to return to system\n"},
      {"a fault the standard library catches", [](Console&) { return std::vector<int>{}.at(1); }, 1,
       "Internal error in design cycle\nHit any key to return to system\n"},
      {"memory running out", [](Console&) -> int { throw std::bad_alloc(); }, 1,
       "Out of memory in design cycle\nHit any key to return to system\n"},
      {"the interrupt key", [](Console&) -> int { throw BreakKey{}; }, 130,
       "\nHit any key to return to system\n"},
      {"a normal end", [](Console&) { return 0; }, 0, ""},
  };
  for (const Case& c : cases) {
    const Outcome outcome = RunOnPipe(c.program);
    EXPECT_EQ(outcome.status, c.status) << c.what;
    EXPECT_EQ(outcome.screen, c.screen) << c.what;
  }
}

}  // namespace
}  // namespace morvane
