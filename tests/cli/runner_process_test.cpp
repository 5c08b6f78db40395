// The runner driven as a process, the way scripts use it: a good run, failed
// initialisations, wrong use of the runner, and a batch of jobs with one bad job.
#include "runner_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <string>
#include <thread>

#include "determinism/output_files.h"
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
  // The checks below read the files of the run, so a failed run stops the test here. The 250
  // wafers are ten lots of 25.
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
  // rfind with position 0 can match only at the very start, so this checks that the file begins
  // with the header.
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
  // With multiline, ^ and $ match at each line end, so the lot line may stand anywhere in the
  // output. The first six fields are fixed and the last three may be any digits.
  const std::regex lot_line("^1 1 1 25 0 60 \\d+ \\d+ \\d+$", std::regex::multiline);
  EXPECT_TRUE(std::regex_search(result.out, lot_line)) << result.out;
}

// The options are added behind the folders shared by the cases, and engine_text is a piece of the
// message expected on standard error.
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
    // The case's options come last on purpose: in the missing directory case both --in-dir and
    // -in_dir are given, and the expected message names the folder from the later -in_dir.
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto result = run_process(runner_path(), args);
    // Status 1 stands for a run that the engine could not start. Wrong use of the runner itself
    // gives 2, as the next test checks, so scripts can tell the two apart.
    EXPECT_EQ(result.exit_status, 1) << c.name << "\n" << result.err;
    EXPECT_NE(result.err.find(c.engine_text), std::string::npos) << c.name << "\n" << result.err;
    EXPECT_NE(result.err.find("initialisation failed"), std::string::npos) << c.name;
    EXPECT_EQ(result.out.find("Finished:"), std::string::npos) << c.name;
  }
}

TEST_F(RunnerProcess, WrongUseOfTheRunnerExitsWithTwo) {
  // No test writes missing.bat here, so it cannot be opened. /dev/zero opens but has no end, and
  // run_process waits without a time limit, so a runner that read it to its end would hang this
  // test.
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
  // Help and version are asked for, not errors: they exit with 0 and their text goes to standard
  // output.
  const auto help = run_process(runner_path(), {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.out.find("tavrin --batch FILE [-j N]"), std::string::npos);
  const auto version = run_process(runner_path(), {"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out.rfind("tavrin ", 0), 0u);
}

TEST_F(RunnerProcess, BatchRunsJobsInParallelAndReportsTheBadOne) {
  // The set lines act on the job lines below them only. The file also mixes in what such batch
  // files hold: CRLF line ends, a rem line, a redirection and the program name with .exe.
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
  // One failed job is enough for status 1, although job 3 ends well. How job 1 ends is not
  // checked.
  EXPECT_EQ(result.exit_status, 1) << result.out << result.err;

  // Job 1 comes before the set lines and so runs with the engine's own default
  // directories; job 3 finds the small fab through the set lines.
  const std::regex third(R"(\n +3  -t 3000 -in_strt lots\.strt -out third +ok +10 +[0-9.]+ s)");
  EXPECT_TRUE(std::regex_search(result.out, third)) << result.out;
  // A failed job has a dash where a good one shows its lots out, such as the 10 of job 3.
  const std::regex second(R"(\n +2  -t 3000 -in_strt lots\.strt -bogus -out second +failed +- )");
  EXPECT_TRUE(std::regex_search(result.out, second)) << result.out;
  // The redirection to first.txt is not among the options shown, and the start file, which the job
  // line does not name, is added behind two blanks.
  EXPECT_NE(result.out.find("-t 3000 -out first  -in_strt lot_sequence.strt"), std::string::npos)
      << result.out;

  for (int job = 1; job <= 3; ++job)
    EXPECT_TRUE(fs::exists("logs/job" + std::to_string(job) + ".log")) << job;
  EXPECT_NE(read_file("logs/job2.log").find("Unknown option -bogus"), std::string::npos);
  EXPECT_NE(read_file("logs/job3.log").find("Finished: minute 3000, 10 lots out"),
            std::string::npos);
  EXPECT_TRUE(fs::exists("results/third.out"));
  // Job 2 stops at its unknown option, so it leaves a log but no result file.
  EXPECT_FALSE(fs::exists("results/second.out"));
}

TEST_F(RunnerProcess, BatchOfGoodJobsSucceeds) {
  write_file("good.bat", "set TAVRIN_IN_DIR=" + small_fab() + "\n" +
                             "set TAVRIN_OUT_DIR=results\n" +
                             "Tavrin -t 2000 -in_strt lots.strt -out a\n" +
                             "Tavrin -t 2500 -in_strt lots.strt -out b\n");
  const auto result = run_process(runner_path(), {"--batch", "good.bat"});
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  // Without --log-dir the logs go to a folder named after the batch file with _logs added.
  EXPECT_TRUE(fs::exists("good.bat_logs/job1.log"));
  EXPECT_TRUE(fs::exists("results/a.out"));
  EXPECT_TRUE(fs::exists("results/b.out"));
}

TEST_F(RunnerProcess, BatchJobsWritingTheSameFilesRunOneAfterAnother) {
  // Jobs 1, 2 and 4 name the same files, job 2 through another spelling of the
  // folder and an extension the engine cuts off; job 3 writes files of its own.
  auto batch_file = [&](const std::string &results) {
    // The three jobs that share files differ in their total time (320000, 330000 and 340000), so
    // the files left at the end show which job wrote last. The folder is a parameter so that the
    // same jobs can run twice without touching each other's results.
    return "set TAVRIN_IN_DIR=" + small_fab() + "\nset TAVRIN_OUT_DIR=" + results + "\n" +
           "Tavrin -t 320000 -in_strt many_lots.strt -out same\n" +
           "Tavrin -t 330000 -in_strt many_lots.strt -out_dir ./" + results + "/ -out same.run\n" +
           "Tavrin -t 3000 -in_strt lots.strt -out other\n" +
           "Tavrin -t 340000 -in_strt many_lots.strt -out same\n";
  };
  write_file("parallel.bat", batch_file("parallel"));
  write_file("serial.bat", batch_file("serial"));
  // Four places for four jobs: if a job waits, it is because of the shared files and not for want
  // of a place.
  const auto parallel = run_process(runner_path(), {"--batch", "parallel.bat", "-j", "4"});
  ASSERT_EQ(parallel.exit_status, 0) << parallel.out << parallel.err;
  // With one place the jobs run in file order, which gives the files that the parallel run has to
  // match.
  ASSERT_EQ(run_process(runner_path(), {"--batch", "serial.bat", "-j", "1"}).exit_status, 0);

  EXPECT_TRUE(same_outputs("serial", "parallel"));
  // The last job's files, each of its lots once.
  const std::string out = read_file("parallel/same.out");
  EXPECT_EQ(out.find("lot:"), out.rfind("lot:")) << "one header";
  EXPECT_NE(out.find("Lots processed:  5000"), std::string::npos);
  // The text must stand at the start of the file: the header line, then a second line that begins
  // with the 5000 lots.
  EXPECT_EQ(read_file("parallel/same.exo").rfind("lots\tprocs.\tusage\n5000\t", 0), 0u);
  EXPECT_NE(
      parallel.out.find("Jobs 2 and 4 write the same output files as job 1 (parallel/same.*): "
                        "they ran one after another, in file order."),
      std::string::npos)
      << parallel.out;
  // Each job of the group started only after the one before it had ended.
  const auto ended = parallel.err.find("[job 1] ok after");
  // Places in standard error stand for the order of events. If job 1 never reported its end, ended
  // is npos, the largest value, and the check fails.
  EXPECT_LT(ended, parallel.err.find("[job 2] started")) << parallel.err;
  EXPECT_LT(parallel.err.find("[job 2] ok after"), parallel.err.find("[job 4] started"))
      << parallel.err;
}

TEST_F(RunnerProcess, StopSignalToABatchStopsItsJobsAndSummarises) {
  // Jobs 1 and 2 are far too long to end by themselves and take both places of -j 2, so job 3 is
  // still waiting when the signal comes.
  write_file("long.bat", "set TAVRIN_IN_DIR=" + small_fab() +
                             "\nset TAVRIN_OUT_DIR=results\n"
                             "Tavrin -t 1000000000 -in_strt lots.strt -out a\n"
                             "Tavrin -t 1000000000 -in_strt lots.strt -out b\n"
                             "Tavrin -t 3000 -in_strt lots.strt -out c\n");
  ChildProcess batch(runner_path(), {"--batch", "long.bat", "-j", "2", "--log-dir", "logs"});
  ASSERT_TRUE(batch.started());
  // The signal is meant for jobs that simulate: wait until both have done a percent.
  for (int tries = 0; tries < 1200; ++tries) {
    // The loop looks up to 1200 times with 50 ms between, about a minute, and then goes on in any
    // case. One percent of 1000000000 minutes is minute 10000000, long after the ten lots are out,
    // so the lot counts below do not depend on when the signal lands.
    if (read_file("logs/job1.log").find("status   1%") != std::string::npos &&
        read_file("logs/job2.log").find("status   1%") != std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The signal goes to the batch process alone, so the interruption notes in the job logs show
  // that the batch passed the stop on to its jobs.
  batch.send(SIGTERM);
  const auto result = batch.finish();

  // 143 is 128 plus 15, the number of SIGTERM, as shells report it.
  EXPECT_EQ(result.exit_status, 143) << result.out << result.err;
  for (const char *job : {"1", "2"}) {
    // A stopped job still reports its 10 lots, unlike a failed one, which shows a dash.
    const std::regex row(std::string(R"(\n +)") + job +
                         R"(  -t 1000000000 -in_strt lots\.strt -out [ab] +terminated +10 )");
    EXPECT_TRUE(std::regex_search(result.out, row)) << job << "\n" << result.out;
    EXPECT_NE(read_file(std::string("logs/job") + job + ".log")
                  .find("tavrin: Run interrupted at minute "),
              std::string::npos)
        << job;
  }
  // Job 3 never got a place: it is listed as not run, with a dash for its lots, and must not have
  // left a file.
  EXPECT_TRUE(std::regex_search(result.out, std::regex(R"(\n +3  -t 3000 .* +not run +- )")))
      << result.out;
  EXPECT_NE(result.out.find("Stopped by SIGTERM."), std::string::npos);
  EXPECT_FALSE(fs::exists("results/c.out"));
  // The stopped jobs still close their files properly, with the line that counts the lots.
  for (const char *file : {"results/a.out", "results/b.out"})
    EXPECT_NE(read_file(file).find("Lots processed:  10"), std::string::npos) << file;
}

TEST_F(RunnerProcess, BatchFileWithoutJobLinesIsAUsageError) {
  // The second line starts with tavrin in small letters and does not count as a job line, while
  // Tavrin and Tavrin.exe do in the tests above. A batch with nothing to run is wrong use, status
  // 2, and not an empty success.
  write_file("empty.bat", "rem nothing to run\ntavrin -t 100\n");
  const auto result = run_process(runner_path(), {"--batch", "empty.bat"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.err.find("no job line"), std::string::npos) << result.err;
}

}  // namespace
