// The runner driven as a process, the way scripts use it: a good run, failed
// initialisations, wrong use of the runner, and a batch of jobs with one bad job.
#include "runner_process.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "test_support.h"

namespace {

using namespace tavrin_test;

class RunnerProcess : public ScratchDirTest {
 protected:
  static std::string small_fab() { return fixture("cli/fixtures/small_fab").string(); }
};

TEST_F(RunnerProcess, GoodRunWritesOutputAndSummary) {
  const auto result =
      run_process(runner_path(), {"--in-dir", small_fab(), "--out-dir", "out", "-in_strt",
                                  "lots.strt", "-t", "3000", "-set_rand", "3"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  // Every lot of the list (ten, one an hour) is through its five steps well before minute 3000.
  EXPECT_NE(
      result.out.find("Finished: minute 3000, 10 lots out, 250 wafers out, 0 lots in the fab"),
      std::string::npos)
      << result.out;
  // Standard error is no terminal here: plain status lines and the engine's texts.
  EXPECT_NE(result.err.find("status  50%"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Initialization completed"), std::string::npos) << result.err;
  const std::string out = read_file("out/tavrin.out");
  EXPECT_EQ(out.rfind("lot:    proc:   prod.:", 0), 0u) << out;
  EXPECT_NE(out.find("Lots processed:  10"), std::string::npos) << out;
  for (const char *file : {"out/tavrin.exo", "out/tavrin.prod", "out/tavrin.use"})
    EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::exists("console.log"));
}

TEST_F(RunnerProcess, LotsOptionPrintsDeliveredLots) {
  const auto result = run_process(runner_path(), {"--lots", "--in-dir", small_fab(), "--out-dir",
                                                  "out", "-in_strt", "lots.strt", "-t", "3000"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::regex lot_line("^1 1 1 25 0 60 \\d+ \\d+ \\d+$", std::regex::multiline);
  EXPECT_TRUE(std::regex_search(result.out, lot_line)) << result.out;
}

struct FailedInitCase {
  const char *name;
  std::vector<std::string> options;
  const char *engine_text;
};

TEST_F(RunnerProcess, FailedInitialisationExitsWithOneAndShowsTheEngineText) {
  const FailedInitCase cases[] = {
      {"missing tool set file",
       {"-in_strt", "lots.strt", "-in_mset", "none.mset", "-t", "100"},
       "Could not open "},
      {"unknown engine option", {"-t", "100", "-bogus"}, "Unknown option -bogus"},
      {"missing input directory",
       {"-in_dir", "/nonexistent/tavrin/in", "-t", "100"},
       "Directory /nonexistent/tavrin/in not found!"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args{"--in-dir", small_fab(), "--out-dir", "out"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto result = run_process(runner_path(), args);
    EXPECT_EQ(result.exit_status, 1) << c.name << "\n" << result.err;
    EXPECT_NE(result.err.find(c.engine_text), std::string::npos) << c.name << "\n" << result.err;
    EXPECT_NE(result.err.find("initialisation failed"), std::string::npos) << c.name;
    EXPECT_EQ(result.out.find("Finished:"), std::string::npos) << c.name;
  }
}

TEST_F(RunnerProcess, WrongUseOfTheRunnerExitsWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--batch"},
      {"--batch", "x.bat", "-j", "0"},
      {"-j", "2"},
      {"--batch", "missing.bat"},
      {"--batch", "/dev/zero"},
  };
  for (const auto &args : cases) {
    const auto result = run_process(runner_path(), args);
    EXPECT_EQ(result.exit_status, 2) << args.front() << "\n" << result.err;
    EXPECT_FALSE(result.err.empty()) << args.front();
  }
  const auto help = run_process(runner_path(), {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.out.find("tavrin --batch FILE [-j N]"), std::string::npos);
  const auto version = run_process(runner_path(), {"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out.rfind("tavrin ", 0), 0u);
}

TEST_F(RunnerProcess, BatchRunsJobsInParallelAndReportsTheBadOne) {
  write_file("runs.bat",
             "rem three jobs, the second with an option the engine does not know\r\n"
             "Tavrin -t 3000 -out first > first.txt\r\n"
             "set TAVRIN_IN_DIR=" +
                 small_fab() +
                 "\r\n"
                 "set TAVRIN_OUT_DIR=" +
                 (scratch() / "results").string() +
                 "\r\n"
                 "Tavrin -t 3000 -in_strt lots.strt -bogus -out second\r\n"
                 "Tavrin.exe -t 3000 -in_strt lots.strt -out third\r\n");
  const auto result =
      run_process(runner_path(), {"--batch", "runs.bat", "-j", "2", "--log-dir", "logs"});
  EXPECT_EQ(result.exit_status, 1) << result.out << result.err;

  // Job 1 comes before the set lines and so runs with the engine's own default
  // directories; job 3 finds the small fab through the set lines.
  const std::regex third(R"(\n +3  -t 3000 -in_strt lots\.strt -out third +ok +10 +[0-9.]+ s)");
  EXPECT_TRUE(std::regex_search(result.out, third)) << result.out;
  const std::regex second(R"(\n +2  -t 3000 -in_strt lots\.strt -bogus -out second +failed +- )");
  EXPECT_TRUE(std::regex_search(result.out, second)) << result.out;
  EXPECT_NE(result.out.find("-t 3000 -out first  -in_strt lot_sequence.strt"), std::string::npos)
      << result.out;

  for (int job = 1; job <= 3; ++job)
    EXPECT_TRUE(fs::exists("logs/job" + std::to_string(job) + ".log")) << job;
  EXPECT_NE(read_file("logs/job2.log").find("Unknown option -bogus"), std::string::npos);
  EXPECT_NE(read_file("logs/job3.log").find("Finished: minute 3000, 10 lots out"),
            std::string::npos);
  EXPECT_TRUE(fs::exists("results/third.out"));
  EXPECT_FALSE(fs::exists("results/second.out"));
}

TEST_F(RunnerProcess, BatchOfGoodJobsSucceeds) {
  write_file("good.bat", "set TAVRIN_IN_DIR=" + small_fab() + "\n" +
                             "set TAVRIN_OUT_DIR=results\n" +
                             "Tavrin -t 2000 -in_strt lots.strt -out a\n" +
                             "Tavrin -t 2500 -in_strt lots.strt -out b\n");
  const auto result = run_process(runner_path(), {"--batch", "good.bat"});
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_TRUE(fs::exists("good.bat_logs/job1.log"));
  EXPECT_TRUE(fs::exists("results/a.out"));
  EXPECT_TRUE(fs::exists("results/b.out"));
}

TEST_F(RunnerProcess, BatchFileWithoutJobLinesIsAUsageError) {
  write_file("empty.bat", "rem nothing to run\ntavrin -t 100\n");
  const auto result = run_process(runner_path(), {"--batch", "empty.bat"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.err.find("no job line"), std::string::npos) << result.err;
}

}  // namespace
