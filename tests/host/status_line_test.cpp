// The engine's status line as the hosts read it: its numbers, and texts of the
// engine that are no status line although they hold an equals sign.
#include "status_line.h"

#include <gtest/gtest.h>

namespace {

using tavrin::host::parse_status_line;

TEST(StatusLine, ReadsTheEngineStatusLine) {
  const auto status = parse_status_line(" status = 42%   wip = 120;  ");
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->progress, 42);
  EXPECT_EQ(status->wip, 120);
  EXPECT_FALSE(parse_status_line("Initialization completed").has_value());
  EXPECT_FALSE(parse_status_line("TAVRIN_IN_DIR = /x").has_value());
}

}  // namespace
