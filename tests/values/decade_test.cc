#include "values/decade.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "platform/fatal_error.h"

namespace morvane {
namespace {

// A value without a decade, or a decade beyond the floats, is a broken
// precondition: the program ends with "Internal error in <operation>".
void ExpectBrokenPrecondition(const std::function<void()>& call, const char* where) {
  try {
    call();
    ADD_FAILURE() << where << " went on";
  } catch (const FatalError& failure) {
    EXPECT_EQ(failure.message, "Internal error");
    EXPECT_EQ(failure.where, where);
  }
}

TEST(DecadeTest, RefusesValuesWithoutADecade) {
  for (const float x : {0.0f, -1.0f, std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN()}) {
    ExpectBrokenPrecondition([x] { DecadeOf(x); }, "DecadeOf");
  }
  for (const int k : {-46, 39}) ExpectBrokenPrecondition([k] { DecadeFactor(k); }, "DecadeFactor");
  EXPECT_EQ(DecadeFactor(-45), 1e-45f);
  EXPECT_EQ(DecadeFactor(38), 1e38f);
}

}  // namespace
}  // namespace morvane
