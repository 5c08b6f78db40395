// How a single run of the runner ends when something goes wrong around it: output
// files the engine cannot write, a reader that closes standard output, SIGINT and
// SIGTERM, lots skipped for want of a run sheet. Each is driven through a real
// process, as scripts meet it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>

#include "determinism/output_files.h"
#include "runner_process.h"
#include "test_support.h"

namespace {

using namespace tavrin_test;

class RunEnding : public ScratchDirTest {
 protected:
  static std::vector<std::string> small_fab_run(std::vector<std::string> options) {
    std::vector<std::string> args{"--in-dir", fixture("cli/fixtures/small_fab").string(),
                                  "--out-dir", "out"};
    args.insert(args.end(), options.begin(), options.end());
    return args;
  }
};

// The lot lines of a ".out" file: those that begin with a lot number.
int out_lot_lines(const std::string &out) {
  std::istringstream lines(out);
  int count = 0;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] >= '1' && line[0] <= '9') ++count;
  return count;
}

// Line 2 of a ".exo" file starts with the number of lots it lists.
int exo_lot_count(const std::string &exo) {
  std::istringstream lines(exo);
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  return std::atoi(line.c_str());
}

TEST_F(RunEnding, UninterruptedRunGivesTheGoldenFiles) {
  // The runner drives the engine in intervals; its files must be those of one call.
  const auto result =
      run_process(runner_path(), {"--in-dir", fixture("determinism/fixtures/golden_fab").string(),
                                  "--out-dir", "out", "-in_strt", "lot_sequence.strt", "-t",
                                  "60000", "-set_rand", "7", "-out", "golden"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  for (const char *extension : {".out", ".use"}) {
    EXPECT_EQ(without_clock_texts(read_file(std::string("out/golden") + extension)),
              without_clock_texts(read_file(
                  fixture(std::string("determinism/fixtures/expected/golden") + extension))))
        << extension;
  }
  EXPECT_EQ(result.err.find("Simulation started"), result.err.rfind("Simulation started"))
      << "one start for the whole run\n"
      << result.err;
}

TEST_F(RunEnding, UnwritableOutputFileExitsWithOneAndNamesIt) {
  // Five thousand lot lines fill the pipe, so the runner waits in mid-run until the
  // test reads on: time to make the ".out" file, written at initialisation, a folder.
  ChildProcess child(runner_path(),
                     small_fab_run({"--lots", "-in_strt", "many_lots.strt", "-t", "320000"}));
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.read_until(0, "is loaded.")) << child.error_output();
  fs::remove("out/tavrin.out");
  fs::create_directory("out/tavrin.out");
  const auto result = child.finish();

  EXPECT_EQ(result.exit_status, 1) << result.err;
  EXPECT_NE(result.err.find("tavrin: results incomplete: Could not open out/tavrin.out. File may "
                            "be locked by another user.\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.out.find("Finished:"), std::string::npos);
}

TEST_F(RunEnding, ClosedStandardOutputLeavesCompleteFiles) {
  // With --lots the lot lines hit the closed pipe, without it the run sheet notice
  // of the engine and the summary line do.
  for (const bool lots : {true, false}) {
    std::vector<std::string> options{"-in_strt", "lots.strt", "-t", "3000"};
    if (lots) options.insert(options.begin(), "--lots");
    // The reader is gone before the run starts: a reader closing its end after
    // the start could be too late for a run that has written everything.
    ChildProcess child(runner_path(), small_fab_run(options), {}, true);
    ASSERT_TRUE(child.started());
    const auto result = child.finish();

    EXPECT_EQ(result.exit_status, 0) << lots << "\n" << result.err;
    EXPECT_NE(result.err.find("tavrin: standard output was closed by its reader; the run went on "
                              "and wrote its files"),
              std::string::npos)
        << lots << "\n"
        << result.err;
    const std::string out = read_file("out/tavrin.out");
    EXPECT_EQ(out_lot_lines(out), 10) << out;
    EXPECT_NE(out.find("Lots processed:  10"), std::string::npos) << out;
    EXPECT_EQ(exo_lot_count(read_file("out/tavrin.exo")), 10);
  }
}

TEST_F(RunEnding, StandardOutputOnAFullDiskIsALoss) {
  ChildProcess child(runner_path(),
                     small_fab_run({"--lots", "-in_strt", "lots.strt", "-t", "3000"}), "/dev/full");
  ASSERT_TRUE(child.started());
  const auto result = child.finish();
  EXPECT_EQ(result.exit_status, 1) << result.err;
  EXPECT_NE(result.err.find("tavrin: results incomplete: standard output could not be written: No "
                            "space left on device"),
            std::string::npos)
      << result.err;
  EXPECT_NE(read_file("out/tavrin.out").find("Lots processed:  10"), std::string::npos);
}

TEST_F(RunEnding, SignalStopsTheRunWithItsFilesWritten) {
  const struct {
    int signal;
    const char *name;
    int exit_status;
  } cases[] = {{SIGINT, "SIGINT", 130}, {SIGTERM, "SIGTERM", 143}};
  for (const auto &c : cases) {
    fs::remove_all("out");
    fs::remove("console.log");
    // 200 million minutes: the ten lots are long out when the first percent is done,
    // and that percent comes soon enough also in the sanitizer build on a busy machine.
    ChildProcess child(runner_path(), small_fab_run({"-in_strt", "lots.strt", "-t", "200000000"}));
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.read_until(1, "status   1%")) << child.error_output();
    child.send(c.signal);
    const auto result = child.finish();

    EXPECT_EQ(result.exit_status, c.exit_status) << c.name << "\n" << result.err;
    const std::regex note(std::string("tavrin: Run interrupted at minute ([0-9]+) by ") + c.name +
                          "; the output files cover the minutes simulated.");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(result.err, match, note)) << c.name << "\n" << result.err;
    const long minute = std::stol(match[1]);
    EXPECT_GE(minute, 2000000) << c.name;
    EXPECT_LT(minute, 200000000) << c.name;
    EXPECT_NE(result.out.find("Finished: minute " + match[1].str() + ", 10 lots out"),
              std::string::npos)
        << result.out;
    EXPECT_NE(read_file("console.log").find(match[0].str().substr(std::strlen("tavrin: "))),
              std::string::npos)
        << c.name;
    const std::string out = read_file("out/tavrin.out");
    EXPECT_EQ(out_lot_lines(out), 10) << c.name;
    EXPECT_NE(out.find("Lots processed:  10"), std::string::npos) << c.name;
    EXPECT_EQ(exo_lot_count(read_file("out/tavrin.exo")), 10) << c.name;
  }
}

TEST_F(RunEnding, SkippedLotsAreToldAtTheEnd) {
  // Four loops of three lots: process 7 has no run sheet, 8.proc lacks two of its steps.
  const auto result =
      run_process(runner_path(), small_fab_run({"-in_strt", "skipped_lots.strt", "-t", "3000"}));
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(result.err.find("tavrin: 4 lots skipped: run sheet 7.proc could not be loaded "
                            "(console.log says why)\n"
                            "tavrin: 4 lots skipped: run sheet 8.proc could not be loaded "
                            "(console.log says why)\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("is skipped"), std::string::npos) << "told once, not per lot";
  EXPECT_NE(result.out.find("Finished: minute 3000, 4 lots out"), std::string::npos) << result.out;
}

}  // namespace
