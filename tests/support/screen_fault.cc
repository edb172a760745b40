// The tests' screens fail the running test; the fuzz target, which has no
// test to fail, gives its screens a fault of its own.
#include <gtest/gtest.h>

#include "tests/support/screen_model.h"

namespace morvane {

void ScreenModel::FailTheTest(const char* what) { ADD_FAILURE() << "screen: " << what; }

}  // namespace morvane
