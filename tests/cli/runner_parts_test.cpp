// Parts of the runner checked without running it: its own options, the total time
// it asks the engine for and the summary it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_session.h"
#include "runner_options.h"

namespace {

using namespace tavrin::cli;

// Puts a program name in front, because parse_runner_options takes its words in the shape of argc
// and argv. The list is taken by value, so the insertion does not touch the caller's copy, and
// options is passed on without a reset.
bool parse(std::vector<const char *> args, RunnerOptions &options, std::string &error) {
  args.insert(args.begin(), "tavrin");
  return parse_runner_options(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(RunnerOptions, SeparatesRunnerAndEngineOptions) {
  RunnerOptions options;
  std::string error;
  ASSERT_TRUE(parse({"--in-dir", "my models", "-t", "5000", "--lots", "-out", "x", "--", "--odd"},
                    options, error))
      << error;
  EXPECT_EQ(options.mode, Mode::kRun);
  EXPECT_EQ(options.in_dir, "my models");
  EXPECT_TRUE(options.print_lots);
  // The words the runner keeps for itself are gone and the rest stay in their order. The bare --
  // is dropped too, and lets --odd through, though an unknown --bogus without it is refused.
  EXPECT_EQ(options.engine_options, (std::vector<std::string>{"-t", "5000", "-out", "x", "--odd"}));

  RunnerOptions batch;
  ASSERT_TRUE(parse({"--batch", "runs.bat", "-j", "3"}, batch, error)) << error;
  EXPECT_EQ(batch.mode, Mode::kBatch);
  EXPECT_EQ(batch.batch_file, "runs.bat");
  EXPECT_EQ(batch.parallel_jobs, 3);
}

TEST(RunnerOptions, RefusesWrongUse) {
  // A job count must be a whole number from 1 up, and it needs --batch. A blank in the value of
  // -in_dir is refused, while --in-dir takes "my models".
  const std::vector<std::vector<const char *>> cases = {
      {"--bogus"},
      {"--batch"},
      {"--batch", "a.bat", "-j", "0"},
      {"--batch", "a.bat", "-j", "2x"},
      {"--batch", "a.bat", "-t", "100"},
      {"--batch", "a.bat", "--demo"},
      {"-j", "2", "-t", "100"},
      {"-in_dir", "a b"},
      {"--demo", "--out-dir", "x"},
  };
  for (const auto &args : cases) {
    RunnerOptions options;
    std::string error;
    EXPECT_FALSE(parse(args, options, error)) << args.front();
    EXPECT_FALSE(error.empty());
  }
}

TEST(RunSession, TotalTimeFollowsTheEngineOptions) {
  using Options = std::vector<std::string>;
  // Without a usable -t the total is 200000, also when -t is the last word and has no value. The
  // word End stops the search, so a -t 7000 behind it does not count.
  EXPECT_EQ(total_time_of({}), 200000);
  EXPECT_EQ(total_time_of(Options{"-t", "5000"}), 5000);
  EXPECT_EQ(total_time_of(Options{"-trace", "3", "-t", "8000"}), 8000);
  EXPECT_EQ(total_time_of(Options{"-t", "5000", "-t", "7000"}), 7000);  // later wins
  EXPECT_EQ(total_time_of(Options{"-t", "5000", "End", "-t", "7000"}), 5000);
  EXPECT_EQ(total_time_of(Options{"-t"}), 200000);
}

TEST(RunSession, SummaryLineCarriesTheLotsOut) {
  const std::string line = summary_line(525600, 1234, 30850, 56);
  EXPECT_EQ(lots_out_of_summary(line), 1234);
  // A line that is no summary gives nullopt, which keeps it apart from a run with 0 lots out.
  EXPECT_EQ(lots_out_of_summary("status  42%  wip 12"), std::nullopt);
}

}  // namespace
