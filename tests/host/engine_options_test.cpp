// The engine's command line read on the host side: integer options found the
// way the desktop program finds -t and -use, text options the way the engine
// reads them.
#include "engine_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct ScanCase {
  const char *command_line;
  const char *option;
  std::optional<int> value;
  bool valid;
};

TEST(EngineOptions, ScansOptionValuesLikeTheDesktopProgram) {
  const ScanCase cases[] = {
      {"-t 50000 -out run1", "-t", 50000, true},
      {"-trace 3 -t 8000", "-t", 8000, true},
      {"-trace 3", "-t", std::nullopt, true},
      {"-out x -t   700", "-t", 700, true},
      {"-t 5000 -t 6000", "-t", 5000, true},  // the first occurrence counts
      {"-t abc", "-t", std::nullopt, false},
      {"-t 50k", "-t", std::nullopt, false},
      {"-t", "-t", std::nullopt, false},
      {"-t 400000 -use 300000", "-use", 300000, true},
      {"", "-t", std::nullopt, true},
  };
  for (const auto &c : cases) {
    bool valid = true;
    EXPECT_EQ(tavrin::host::scan_option(c.command_line, c.option, &valid), c.value)
        << c.command_line;
    EXPECT_EQ(valid, c.valid) << c.command_line;
  }
}

// Text options as the engine reads them: words split at blanks, the last
// occurrence wins, and nothing after "End" is read.
TEST(EngineOptions, ReadsTextOptionsLikeTheEngine) {
  struct Case {
    const char *command_line;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {"-t 5000 -out first", "first"},
      {"  -out  a   -t 5 -out b ", "b"},
      {"-out a End -out b", "a"},
      {"End -out b", std::nullopt},
      {"-out", std::nullopt},
      {"-output x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto &c : cases) {
    const auto words = tavrin::host::command_words(c.command_line);
    EXPECT_EQ(tavrin::host::engine_option_value(words, "-out"), c.out) << c.command_line;
  }
  EXPECT_EQ(tavrin::host::command_words("  a  b c "), (std::vector<std::string>{"a", "b", "c"}));
  // Split at the same white space as the engine.
  EXPECT_EQ(tavrin::host::command_words("a\tb\r\n c"), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
