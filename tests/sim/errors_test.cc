#include "sim/read/errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sim/read/circuit_reader.h"
#include "sim/read/file_io.h"
#include "sim/read/options.h"
#include "sim/report/output_file.h"

namespace morvane::sim {
namespace {

// The message the program prints for a failure of kind Error, or "" when
// `action` throws nothing or something else.
template <typename Error>
std::string LocatedFailure(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& error) {
    return error.located();
  } catch (...) {
  }
  return "";
}

// A bad command line, an unreadable or unwritable file and a bad circuit
// file each fail with their own kind of error, with the line the program
// prints for it.
TEST(RunErrors, EachFailureHasItsOwnKind) {
  EXPECT_EQ(LocatedFailure<OptionsError>([] {
              ParseOptions({"in.ckt", "--bogus"});
            }),
            "morvane-sim: unknown option --bogus (see morvane-sim --help)");
  EXPECT_EQ(LocatedFailure<OptionsError>([] {
              ParseOptions({"a.ckt", "b.ckt"});
            }),
            "morvane-sim: more than one circuit file: a.ckt and b.ckt (see morvane-sim --help)");
  EXPECT_EQ(LocatedFailure<FileError>([] { ReadInput("/nonexistent/in.ckt"); }),
            "/nonexistent/in.ckt: cannot open: No such file or directory");
  EXPECT_EQ(LocatedFailure<FileError>([] { WriteWholeFile("/nonexistent/out.csv", "x"); }),
            "/nonexistent/out.csv: cannot create: No such file or directory");
  EXPECT_EQ(LocatedFailure<CircuitError>([] { ReadCircuit("BLK\nRES 1 2 R=x\n", "in.ckt"); }),
            "in.ckt:2: unreadable resistance 'x': expected a number with an optional suffix (T, G, "
            "MEG, K, M "
            "for milli, U, N, P, F for femto), e.g. 4.7k, 4k7 or 10nF");
}

}  // namespace
}  // namespace morvane::sim
