// A whole run of the two-tool-set fixture, driven through the exports: every
// output file, the snapshot reports and the delivered-lot walk, compared byte
// for byte with files worked out by hand from the model (see the timeline
// below). Times of day and the wall-clock figure are checked by their shape.
//
// Timeline (tool set 0: one machine, 10 or 20 minutes, transport 2; tool set 1:
// two machines, 15 minutes plus base time 5, transport 3):
//   lot 1 (proc 1) released 10, tool set 0 from 12, machine 13-23, departs 27,
//     tool set 1 from 29, machine 1 31-46, handed back 52, departs 56, leaves
//     the fab at 57, recorded 59.
//   lot 2 (proc 2, prio 1) released 15, tool set 1 from 17, machine 0 19-34,
//     departs 44, tool set 0 at 46, machine 47-67, departs 71, recorded 74.
//   lot 3 (proc 1) released 20, waits at tool set 0 22-26, machine 27-37,
//     departs 41, tool set 1 at 43, machine 0 45-60, departs 70, recorded 73.
//   lot 4 (proc 3, prio 2) released 120, machine 123-143, departs 147, routed
//     to the scrap step at 148, recorded as scrapped at 150.
#include <algorithm>
#include <regex>

#include "frame/reporting.h"
#include "output/engine_run.h"
#include "output/write_failure_support.h"

namespace {

namespace fs = std::filesystem;
using tavrin_test::read_file;

const char *const kOptions = "-in_strt lots.strt -t 200 -use 20 -trace -out fab.txt -set_rand 7";

// Replaces the wall-clock parts of a file with the placeholders of the expected
// files, after checking their shape.
std::string mask_clock_texts(std::string text) {
  const std::string day_time = "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 123]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}";
  const std::regex start("\nStart:\t" + day_time + "\n");
  const std::regex end("\nEnd:\t" + day_time + "\n");
  const std::regex seconds("\nSimulation time: \\d+\\.\\d sec\n");
  const std::regex use_head("^Buffer and machine usage   " + day_time + "\n");
  text = std::regex_replace(text, start, "\nStart:\t<time>\n");
  text = std::regex_replace(text, end, "\nEnd:\t<time>\n");
  text = std::regex_replace(text, seconds, "\nSimulation time: <seconds> sec\n");
  return std::regex_replace(text, use_head, "Buffer and machine usage   <time>\n");
}

class FixtureRunTest : public tavrin_test::ScratchDirTest {
 protected:
  // The whole run with two snapshots at 45 and one at the end, then the final
  // output; the reset at the end closes the trace files.
  void run_fixture() {
    tavrin_test::EngineRun run;
    ASSERT_EQ(run.init("output/fixtures/two_toolsets", kOptions), 0);
    ASSERT_EQ(run.sim(45), 45);
    ASSERT_EQ(tavrin_print_lot_stat(), 0);
    ASSERT_EQ(tavrin_print_fab_stat(), 0);
    ASSERT_EQ(run.sim(155), 155);
    ASSERT_EQ(tavrin_print_lot_stat(), 0);
    ASSERT_EQ(tavrin_get_final_output(), 0);
    EXPECT_EQ(run.host.texts(TAVRIN_MSG_STATUS).back(), "Data saved to fab.*");
  }
  // Compares out/<name> with the expected file of the same name.
  static void expect_as_worked_out(const std::string &name) {
    SCOPED_TRACE(name);
    const fs::path expected = tavrin_test::fixture("output/fixtures/two_toolsets/expected");
    ASSERT_TRUE(fs::exists("out/" + name));
    EXPECT_EQ(mask_clock_texts(read_file("out/" + name)), read_file(expected / name));
  }
};

TEST_F(FixtureRunTest, EndOfRunFilesAndReportsMatchTheHandWorkedRun) {
  run_fixture();
  if (HasFatalFailure()) return;
  for (const char *name : {"fab.out", "fab.scp", "fab.exo", "fab.prod", "fab.use", "fab.wip",
                           "fab.buf", "fab_45.lstat", "fab_45.fstat", "fab_200.lstat"}) {
    expect_as_worked_out(name);
  }
  EXPECT_FALSE(fs::exists("out/fab.opo"));  // operators are not modelled
}

TEST_F(FixtureRunTest, TraceFilesMatchTheHandWorkedRun) {
  run_fixture();
  if (HasFatalFailure()) return;
  expect_as_worked_out("fab.tra");
  expect_as_worked_out("fab.occ");
}

// With -cont_out the lot lines are written as the lots are recorded and the
// final output adds only the summary: the same file.
TEST_F(FixtureRunTest, LinesWrittenDuringTheRunGiveTheSameOutFile) {
  tavrin_test::EngineRun run;
  ASSERT_EQ(run.init("output/fixtures/two_toolsets", std::string(kOptions) + " -cont_out"), 0);
  ASSERT_EQ(run.sim(60), 60);
  EXPECT_EQ(read_file("out/fab.out"),
            "lot:    proc:   prod.:  wafers: prio:   start:  due:    stop:   dur:    \n"
            "1       1       11      25      0       10      70      59      49      \n");
  ASSERT_EQ(run.sim(140), 140);
  ASSERT_EQ(tavrin_get_final_output(), 0);
  expect_as_worked_out("fab.out");
}

TEST_F(FixtureRunTest, GetOutputWalksTheLotsOfTheLastCall) {
  tavrin_test::EngineRun run;
  ASSERT_EQ(run.init("output/fixtures/two_toolsets", kOptions), 0);
  ASSERT_EQ(run.sim(59), 59);  // lot 1 is recorded in the call's last minute
  ASSERT_EQ(run.sim(100), 100);
  const std::vector<std::string> lines = {"3 1 14 25 0 20 80 73 53", "2 2 12 20 1 15 115 74 59"};
  for (int32_t i = 0; i < 2; ++i) {
    run.host.messages.clear();
    int32_t index = i;
    EXPECT_EQ(tavrin_get_output(&index), 2);
    ASSERT_EQ(run.host.messages.size(), 2u);
    EXPECT_EQ(run.host.messages[0].code, TAVRIN_MSG_LOT);
    EXPECT_EQ(run.host.messages[0].text, lines[i]);
    EXPECT_EQ(run.host.messages[1].code, TAVRIN_MSG_STATUS);
    EXPECT_EQ(run.host.messages[1].text, " " + std::to_string(i + 1) + " Lot(s) delivered");
  }
  for (int32_t index : {-1, 2}) {
    run.host.messages.clear();
    EXPECT_EQ(tavrin_get_output(&index), 0);
    EXPECT_EQ(run.host.texts(TAVRIN_MSG_STATUS), std::vector<std::string>{"No lots delivered"});
    EXPECT_TRUE(run.host.texts(TAVRIN_MSG_LOT).empty());
  }
  // A call in which nothing is delivered leaves nothing to walk.
  ASSERT_EQ(run.sim(10), 10);
  int32_t first = 0;
  EXPECT_EQ(tavrin_get_output(&first), 0);
}

TEST_F(FixtureRunTest, FinalOutputTwiceAppendsTheLotLinesAgain) {
  tavrin_test::EngineRun run;
  ASSERT_EQ(run.init("output/fixtures/two_toolsets", kOptions), 0);
  ASSERT_EQ(run.sim(200), 200);
  ASSERT_EQ(tavrin_get_final_output(), 0);
  const std::string once = read_file("out/fab.out");
  ASSERT_EQ(tavrin_get_final_output(), 0);
  const std::string twice = read_file("out/fab.out");
  const std::string header = once.substr(0, once.find('\n') + 1);
  EXPECT_EQ(twice.substr(0, once.size()), once);
  EXPECT_EQ(twice.substr(once.size(), once.size() - header.size()), once.substr(header.size()));
  EXPECT_EQ(read_file("out/fab.exo"),
            read_file(tavrin_test::fixture("output/fixtures/two_toolsets/expected/fab.exo")));
}

TEST_F(FixtureRunTest, RunWithoutDeliveredLots) {
  tavrin_test::EngineRun run;
  ASSERT_EQ(run.init("output/fixtures/two_toolsets", "-in_strt lots.strt -t 200"), 0);
  ASSERT_EQ(run.sim(50), 50);
  ASSERT_EQ(tavrin_get_final_output(), 0);
  EXPECT_EQ(mask_clock_texts(read_file("out/tavrin.out")),
            "lot:    proc:   prod.:  wafers: prio:   start:  due:    stop:   dur:    \n"
            "\nProcess 1: theoretical cycle time 30 minutes\n"
            "Process 2: theoretical cycle time 40 minutes\n"
            "Process 3: theoretical cycle time 20 minutes\n"
            "\nLots processed:  0\n\nStart:\t<time>\nEnd:\t<time>\n"
            "\nSimulation time: <seconds> sec\n");
  EXPECT_FALSE(fs::exists("out/tavrin.exo"));
  EXPECT_FALSE(fs::exists("out/tavrin.prod"));
  tavrin::console_log().flush();
  const std::string console = read_file("console.log");
  EXPECT_NE(console.find("Error during creating out/tavrin.out !\nNo processed lots available ?\n"),
            std::string::npos);
  EXPECT_NE(console.find("Error during creating out/tavrin.exo !\nout/tavrin.out empty ?\n"),
            std::string::npos);
}

TEST_F(FixtureRunTest, NoOutWritesNeitherOutNorScrapButTheUsageTable) {
  tavrin_test::EngineRun run;
  ASSERT_EQ(run.init("output/fixtures/two_toolsets", "-in_strt lots.strt -t 200 -no_out"), 0);
  ASSERT_EQ(run.sim(200), 200);
  ASSERT_EQ(tavrin_get_final_output(), 0);
  EXPECT_FALSE(fs::exists("out/tavrin.out"));
  EXPECT_FALSE(fs::exists("out/tavrin.scp"));
  EXPECT_TRUE(fs::exists("out/tavrin.exo"));
  EXPECT_EQ(read_file("out/tavrin.use").substr(0, 29), "Buffer and machine usage   \n\n");
}

// A file that does not reach the disk stops neither the final output nor the
// files after it; the answer is -1 and the data are not said to be saved.
TEST_F(FixtureRunTest, FinalOutputGoesOnPastAFileThatFails) {
  tavrin_test::link_to_full_device("out/fab.exo");
  tavrin_test::EngineRun run;
  ASSERT_EQ(run.init("output/fixtures/two_toolsets", kOptions), 0);
  ASSERT_EQ(run.sim(200), 200);
  EXPECT_EQ(tavrin_get_final_output(), -1);
  const std::vector<std::string> texts = run.host.texts(TAVRIN_MSG_STATUS);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), tavrin_test::no_space_text("out/fab.exo")), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Data saved to fab.*"), 0);
  for (const char *name : {"fab.out", "fab.scp", "fab.prod", "fab.use", "fab.wip", "fab.buf"}) {
    expect_as_worked_out(name);
  }
}

// A usage table that cannot be written over is skipped as before, and the run
// no longer passes for saved.
TEST_F(FixtureRunTest, ReadOnlyUseIsSkippedAndFailsTheFinalOutput) {
  const tavrin_test::ReadOnlyFile use("out/fab.use", "an earlier table\n");
  if (!use.reason().empty()) GTEST_SKIP() << use.reason();
  tavrin_test::EngineRun run;
  ASSERT_EQ(run.init("output/fixtures/two_toolsets", kOptions), 0);
  ASSERT_EQ(run.sim(200), 200);
  EXPECT_EQ(tavrin_get_final_output(), -1);
  EXPECT_EQ(read_file("out/fab.use"), "an earlier table\n");
  tavrin::console_log().flush();
  EXPECT_NE(read_file("console.log").find("\nCould not open out/fab.use.\n"), std::string::npos);
  const std::vector<std::string> texts = run.host.texts(TAVRIN_MSG_STATUS);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Data saved to fab.*"), 0);
  // The skip itself is silent, so the host learns of it from the closing word.
  EXPECT_EQ(texts.back(), "Output incomplete, not written: out/fab.use");
  expect_as_worked_out("fab.exo");
  expect_as_worked_out("fab.out");
}

}  // namespace
