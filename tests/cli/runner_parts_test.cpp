// Parts of the runner checked without running it: its own options, the total time
// it asks the engine for, the status lines it reads and the summary it writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "output_location.h"
#include "progress_display.h"
#include "run_session.h"
#include "runner_options.h"

namespace {

using namespace tavrin::cli;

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
  EXPECT_EQ(options.engine_options, (std::vector<std::string>{"-t", "5000", "-out", "x", "--odd"}));

  RunnerOptions batch;
  ASSERT_TRUE(parse({"--batch", "runs.bat", "-j", "3"}, batch, error)) << error;
  EXPECT_EQ(batch.mode, Mode::kBatch);
  EXPECT_EQ(batch.batch_file, "runs.bat");
  EXPECT_EQ(batch.parallel_jobs, 3);
}

TEST(RunnerOptions, RefusesWrongUse) {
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
  EXPECT_EQ(lots_out_of_summary("status  42%  wip 12"), std::nullopt);
}

TEST(OutputLocation, NamesTheFilesTheEngineWrites) {
  namespace fs = std::filesystem;
  using Options = std::vector<std::string>;
  const fs::path here = fs::current_path();
  const struct {
    Options options;
    std::string host_dir;
    fs::path stem;
  } cases[] = {
      {{"-out", "x"}, "results", here / "results" / "x"},
      {{"-out", "x.run"}, "results/", here / "results" / "x"},  // the engine cuts the extension
      {{"-out", "x", "-out", "y"}, "results", here / "results" / "y"},
      {{"-out", "x", "End", "-out", "y"}, "results", here / "results" / "x"},
      {{"-out_dir", "./other/../results", "-out", "x"}, "elsewhere", here / "results" / "x"},
      {{"-t", "100"}, "results", here / "results" / "tavrin"},
      {{"-out", "x"}, "/tmp/", fs::path("/tmp/x")},
      // Only the last path part loses an extension.
      {{"-out", "../res/run1"}, "results", here / "res" / "run1"},
      {{"-out", "a.b/c"}, "results", here / "results" / "a.b" / "c"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(output_stem(c.options, c.host_dir), c.stem) << c.options.back() << " " << c.host_dir;

  // Without a directory of the run's own, the environment's applies.
  const char *saved = std::getenv("TAVRIN_OUT_DIR");
  const std::string previous = saved ? saved : "";
  setenv("TAVRIN_OUT_DIR", "from_env", 1);
  EXPECT_EQ(output_stem(Options{"-out", "x"}, ""), here / "from_env" / "x");
  if (saved)
    setenv("TAVRIN_OUT_DIR", previous.c_str(), 1);
  else
    unsetenv("TAVRIN_OUT_DIR");
}

TEST(ProgressDisplay, ReadsTheEngineStatusLine) {
  const auto status = parse_status_line(" status = 42%   wip = 120;  ");
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->percent, 42);
  EXPECT_EQ(status->wip, 120);
  EXPECT_FALSE(parse_status_line("Initialization completed").has_value());
  EXPECT_FALSE(parse_status_line("TAVRIN_IN_DIR = /x").has_value());
}

}  // namespace
