// Finding outside programs (ngspice, rsvg-convert) for the tests that use them.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace morvane::sim::testing {

// The full path of `name` on PATH, or "" when it is not installed.
std::string FindTool(const std::string& name);

// Whether a comparison with ngspice must run here (CI sets
// MORVANE_REQUIRE_NGSPICE): then a missing ngspice fails the test.
bool NgspiceRequired();

}  // namespace morvane::sim::testing

// Declares `path`, ngspice's full path, in a test that compares with it; where
// ngspice is missing the test is skipped, or fails where it is required.
#define MORVANE_NGSPICE_OR_SKIP(path)                                                        \
  const std::string path = ::morvane::sim::testing::FindTool("ngspice");                    \
  if (path.empty()) {                                                                        \
    if (::morvane::sim::testing::NgspiceRequired())                                          \
      FAIL() << "ngspice is required here but not installed";                               \
    GTEST_SKIP() << "ngspice is not installed (Debian package ngspice): comparison skipped"; \
  }
