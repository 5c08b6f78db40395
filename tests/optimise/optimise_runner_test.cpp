// tavrin --optimise: its options, where it finds and writes its files, and whole
// studies of the runner as a process.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "cli/runner_process.h"
#include "optimise_session.h"
#include "runner_options.h"
#include "test_support.h"

namespace {

using namespace tavrin::cli;
using namespace tavrin_test;

// Puts a program name first, as the parser gets its arguments in the argv form. The list has no
// closing null pointer, so its length is the only bound.
bool parse(std::vector<const char *> args, RunnerOptions &options, std::string &error) {
  args.insert(args.begin(), "tavrin");
  return parse_runner_options(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(OptimiseOptions, TakesTheStudyParametersAndHandsTheRestToTheEngine) {
  RunnerOptions options;
  std::string error;
  // -t belongs to the engine, so the study parameters checked below are the defaults.
  ASSERT_TRUE(parse({"--optimise", "-t", "5000"}, options, error)) << error;
  EXPECT_EQ(options.mode, Mode::kOptimise);
  EXPECT_EQ(options.optimisation.iterations, 500);
  EXPECT_EQ(options.optimisation.revenue_per_wafer, 1000);
  EXPECT_EQ(options.optimisation.depreciation_minutes, 2628000);
  EXPECT_EQ(options.optimisation.annealing_constant, 1000000);
  EXPECT_FALSE(options.optimisation.constant_temperature);
  EXPECT_FALSE(options.optimisation.sa_only);
  EXPECT_EQ(options.optimisation.thresholds.min, 25);
  EXPECT_EQ(options.optimisation.thresholds.mid, 40);
  EXPECT_EQ(options.optimisation.thresholds.max, 65);
  EXPECT_FALSE(options.seed);

  // The study options may come before --optimise, so whether they fit the mode can be judged only
  // once the whole line is read.
  RunnerOptions all;
  ASSERT_TRUE(parse({"--iterations",
                     "3",
                     "--revenue",
                     "1200",
                     "--depreciation",
                     "100000",
                     "--temperature",
                     "0",
                     "--constant-temperature",
                     "--sa-only",
                     "--min",
                     "20",
                     "--mid",
                     "+35",
                     "--max",
                     "100",
                     "--seed",
                     "18446744073709551615",
                     "--in-dir",
                     "in",
                     "--optimise",
                     "-out",
                     "study"},
                    all, error))
      << error;
  EXPECT_EQ(all.mode, Mode::kOptimise);
  EXPECT_EQ(all.optimisation.iterations, 3);
  EXPECT_EQ(all.optimisation.revenue_per_wafer, 1200);
  EXPECT_EQ(all.optimisation.depreciation_minutes, 100000);
  EXPECT_EQ(all.optimisation.annealing_constant, 0);
  EXPECT_TRUE(all.optimisation.constant_temperature);
  EXPECT_TRUE(all.optimisation.sa_only);
  EXPECT_EQ(all.optimisation.thresholds.min, 20);
  EXPECT_EQ(all.optimisation.thresholds.mid, 35);
  EXPECT_EQ(all.optimisation.thresholds.max, 100);
  // 2^64 - 1 is the largest seed an unsigned 64-bit number can hold; a signed 64-bit type has no
  // room for it.
  EXPECT_EQ(all.seed, 18446744073709551615u);
  EXPECT_EQ(all.in_dir, "in");
  EXPECT_EQ(all.engine_options, (std::vector<std::string>{"-out", "study"}));
}

TEST(OptimiseOptions, RefusesWrongUse) {
  // Each text is a part of the expected message. An argument such as "-1" after an option is taken
  // as its value and then refused, not read as a further option.
  const struct {
    std::vector<const char *> args;
    const char *error;
  } cases[] = {
      {{"--optimise", "--iterations", "0"}, "--iterations needs a whole number of 1 or more"},
      {{"--optimise", "--iterations", "3x"}, "not \"3x\""},
      {{"--optimise", "--depreciation", "0"}, "--depreciation needs a whole number of 1 or more"},
      {{"--optimise", "--temperature", "-1"}, "--temperature needs a whole number of 0 or more"},
      {{"--optimise", "--min", "101"}, "--min needs a percentage from 0 to 100"},
      {{"--optimise", "--seed", "-1"}, "--seed needs a whole number"},
      {{"--optimise", "--max"}, "--max needs a value"},
      {{"--sa-only", "-t", "100"}, "apply only to --optimise"},
      {{"--optimise", "--batch", "x.bat"}, "cannot be combined"},
      {{"--optimise", "--demo"}, "cannot be combined"},
      {{"--optimise", "--lots"}, "--lots does not apply to --optimise"},
      {{"--optimise", "-j", "2"}, "apply only to --batch"},
  };
  for (const auto &c : cases) {
    RunnerOptions options;
    std::string error;
    EXPECT_FALSE(parse(c.args, options, error)) << c.error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(OptimiseFiles, FollowTheDirectoriesAndNamesTheEngineUses) {
  OptimiseRequest request;
  request.in_dir = "host_in";
  request.out_dir = "host_out";
  auto files = optimisation_files_for(request);
  EXPECT_EQ(files.toolset_file, "host_in/mach_dat.mset");
  EXPECT_EQ(files.input_file, "host_in/mach_dat.opti");
  EXPECT_EQ(files.data_file, "host_out/tavrin_opt.data");
  EXPECT_EQ(files.log_file, "host_out/tavrin_opt.log");

  // The engine's own options win, the last of each.
  request.engine_options = {"-in_dir",     "a",    "-in_dir", "models/",  "-in_mset",
                            "fab.v1.mset", "-out", "run1",    "-out_dir", "results"};
  files = optimisation_files_for(request);
  // The second -in_dir replaces "a", and its closing slash is not doubled. The study's input name
  // is cut at the first dot of fab.v1.mset, and -out gives the stem of both result files.
  EXPECT_EQ(files.toolset_file, "models/fab.v1.mset");
  EXPECT_EQ(files.input_file, "models/fab.opti");
  EXPECT_EQ(files.data_file, "results/run1_opt.data");
  EXPECT_EQ(files.log_file, "results/run1_opt.log");

  // Options after the engine's End token are never read.
  request.engine_options = {"End", "-out", "ignored"};
  // The new list replaces the earlier one, and with -out left unread the name is tavrin_opt again.
  EXPECT_EQ(optimisation_files_for(request).data_file, "host_out/tavrin_opt.data");
}

class OptimiseProcess : public ScratchDirTest {
 protected:
  void SetUp() override {
    // The scratch directory must be current first, because the paths below are relative. The copy
    // then creates "in", which the write that follows needs.
    ScratchDirTest::SetUp();
    fs::copy(fixture("cli/fixtures/small_fab"), "in");
    // The small fab has 2, 1 and 2 machines; the start counts come from there.
    write_file("in/mach_dat.opti",
               "tool count optimisation of the small fab\n3\nlabel\tmin\tmax\tstart\tprice\t\n"
               "0\t1\t3\t0\t100000\t\n1\t1\t2\t0\t200000\t\n2\t1\t3\t0\t100000\t\n");
  }
};

TEST_F(OptimiseProcess, AMissingOptimisationFileEndsBeforeAnyRun) {
  fs::remove("in/mach_dat.opti");
  const auto result =
      run_process(runner_path(), {"--optimise", "--in-dir", "in", "--out-dir", "out", "-t", "100"});
  EXPECT_EQ(result.exit_status, 1) << result.err;
  EXPECT_NE(result.err.find("File in/mach_dat.opti not found!"), std::string::npos) << result.err;
  // The absence of console.log and of the data file shows that neither the engine nor the study
  // had begun its output.
  EXPECT_FALSE(fs::exists("console.log"));
  EXPECT_FALSE(fs::exists("out/tavrin_opt.data"));
}

TEST_F(OptimiseProcess, ThreeRunsOfTheSmallFab) {
  const auto result =
      run_process(runner_path(), {"--optimise", "--iterations", "3", "--seed", "5", "--in-dir",
                                  "in", "--out-dir", "out", "-in_strt", "lots.strt", "-t", "3000",
                                  "-set_rand", "3", "-out", "study"});
  ASSERT_EQ(result.exit_status, 0) << result.err;

  const std::string data = read_file("out/study_opt.data");
  const std::string header =
      "Tool count optimization\nIter. objective  wafers meanWIP  stdWIP  accept   0   1   2\n";
  ASSERT_EQ(data.substr(0, header.size()), header) << data;
  // The first run: ten lots of 25 wafers, minus three machine prices of 100000 or
  // 200000 each, times 3000 / 2628000, each rounded: 250000 - 3 * 228.
  const std::regex first("^    1    249316     250 +\\d+ +\\d+       1   2   1   2$",
                         std::regex::multiline);
  EXPECT_TRUE(std::regex_search(data, first)) << data;
  // Runs 2 and 3 depend on the study's moves, so only their form is checked: an objective that may
  // be negative, an accept value of 0 to 2 and three counts from 1 to 3.
  const std::regex later("^    [23] +-?\\d+ +\\d+ +\\d+ +\\d+       [012]( +[123]){3}$",
                         std::regex::multiline);
  EXPECT_EQ(
      std::distance(std::sregex_iterator(data.begin(), data.end(), later), std::sregex_iterator()),
      2)
      << data;

  const std::string log = read_file("out/study_opt.log");
  // The command line in the log holds the engine's options only: --iterations, --seed and the
  // directories do not appear in it. The annealing constant is checked by its label alone.
  for (const char *line :
       {"No. of iterations:   3\n", "Rev. per wafer:      1000\n", "Depreciation:        2628000\n",
        "Iterations done:     3\n", "Annealing const.:    ", "Start vector:        2 1 2 \n",
        "Simulation duration: 3000\n", "Usage time:          0\n",
        "Tavrin command line: -in_strt lots.strt -t 3000 -set_rand 3 -out study\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  // rfind from position 0 tests that the log starts with this text; the rest of that line is left
  // open.
  EXPECT_EQ(log.rfind("Input data of optimization at ", 0), 0u) << log;
  EXPECT_NE(result.out.find("Results: out/study_opt.data and out/study_opt.log"), std::string::npos)
      << result.out;
  EXPECT_NE(result.err.find("run 3/3: objective "), std::string::npos) << result.err;
}

TEST_F(OptimiseProcess, CtrlCStopsAfterTheCurrentRun) {
  // The huge iteration count leaves the ending to the signal. The strings own the characters that
  // argv points to, so args must not change once argv is filled.
  std::vector<std::string> args{runner_path().string(),
                                "--optimise",
                                "--iterations",
                                "100000",
                                "--in-dir",
                                "in",
                                "--out-dir",
                                "out",
                                "-in_strt",
                                "lots.strt",
                                "-t",
                                "3000",
                                "-out",
                                "study"};
  std::vector<char *> argv;
  for (auto &arg : args) argv.push_back(arg.data());
  // posix_spawn finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  // The child is started by hand because the test needs its process id while it runs. Its output
  // goes to files, which cannot block it the way a full pipe would.
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "stdout.txt",
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "stderr.txt",
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Interrupt once a few runs are on file.
  const auto lines = [] {
    // Counts the rows together with the two header lines, so 5 lines mean 3 finished runs.
    const std::string data = read_file("out/study_opt.data");
    return std::count(data.begin(), data.end(), '\n');
  };
  // Polls up to 600 times, 50 ms apart, so the wait ends after about 30 seconds even if no rows
  // appear.
  for (int wait = 0; wait < 600 && lines() < 5; ++wait) usleep(50000);
  const auto runs_before_signal = lines() - 2;
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // An unhandled SIGINT would kill the process and make WIFEXITED false; a normal exit shows that
  // the signal was handled. WEXITSTATUS has a meaning only after this check.
  ASSERT_TRUE(WIFEXITED(status)) << read_file("stderr.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_file("stderr.txt");
  EXPECT_NE(read_file("stdout.txt").find("Stopped on request."), std::string::npos);
  // Counted again after the process has ended, so no more rows can follow.
  const auto runs = lines() - 2;
  EXPECT_GE(runs, 3);
  // The run under way when the signal came is finished and written, no other
  // starts (one more may have ended between counting and signalling).
  EXPECT_LE(runs, runs_before_signal + 2);
  // The log counts the runs that were done, not the 100000 asked for, and must agree with the rows
  // of the data file.
  const std::string log = read_file("out/study_opt.log");
  EXPECT_NE(log.find("Iterations done:     " + std::to_string(runs) + "\n"), std::string::npos)
      << log;
}

}  // namespace
