// No exception crosses the export boundary: the work's exception becomes the
// export's failure answer, and a failure handler runs only then.
#include "api/export_guard.h"

#include <gtest/gtest.h>

#include <new>

namespace {

using tavrin::guarded;

int throws() {
  throw std::bad_alloc();
}

TEST(ExportGuard, AnExceptionIsAnsweredWithMinusOne) {
  EXPECT_EQ(guarded(throws), -1);
  EXPECT_EQ(guarded([] { return 7; }), 7);
}

TEST(ExportGuard, TheFailureHandlerAnswersOnlyForAnException) {
  int failures = 0;
  const auto on_failure = [&failures] {
    ++failures;
    return 0;
  };
  EXPECT_EQ(guarded(throws, on_failure), 0);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(guarded([] { return -1; }, on_failure), -1);
  EXPECT_EQ(failures, 1);
}

}  // namespace
