// One simulation call: the end-time check, per-call resets, the status line,
// stop conditions and lots delivered per call.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/stop_condition.h"
#include "core_fixture.h"
#include "frame/reporting.h"

namespace core_test {
namespace {

using namespace tavrin;

// The fixture gives each test one tool set, a one-step run sheet and a repeating lot start, all
// written before the test calls init, which reads them.
class MainLoopTest : public CoreRunTest {
 protected:
  void SetUp() override {
    CoreRunTest::SetUp();
    Model model;
    model.toolsets = {ToolsetLine().recipe(0, 10)};
    model.run_sheets = {{1, {{0, 0}}}};
    // The lines between start_loop and repeat release a lot every 10 minutes. The recipe also
    // takes 10, so the time spent on hand-overs is enough to build a backlog.
    model.lot_start = "lots\n\nheader\nstart_loop\n" + lot_line(1, 1, 1, 0, 25, 10, 0) + "repeat\n";
    model.write();
  }
  // Matches whole texts only, among the status messages kept since host.messages was last cleared.
  bool status_sent(const std::string &text) const {
    const auto texts = host.texts(TAVRIN_MSG_STATUS);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
};

TEST_F(MainLoopTest, ARequestBeyondTheTotalTimeIsShortened) {
  ASSERT_EQ(init("-t 100"), 0);
  // The argument is read and written: 150 goes in, and the shortened length comes back in it as
  // well as in the return value.
  std::int32_t minutes = 150;
  EXPECT_EQ(tavrin_sim(&minutes, ""), 99);
  EXPECT_EQ(minutes, 99);
  // 151 is the start minute 0 plus the 150 requested plus one. The shortened run ends at 99, one
  // minute before the total.
  EXPECT_TRUE(status_sent(
      "Requested end time of simulation 151 is greater than preset total time -t 100."));
  EXPECT_TRUE(status_sent("Remaining simulation time 99."));
  EXPECT_EQ(sim_time, 99);
  // Without this, the first call's messages would still be found and the two EXPECT_FALSE checks
  // below would fail.
  host.messages.clear();
  minutes = 5;  // one minute before the end: nothing left to simulate
  EXPECT_EQ(tavrin_sim(&minutes, ""), 0);
  EXPECT_EQ(minutes, 0);
  EXPECT_FALSE(status_sent("Simulation started"));
  EXPECT_FALSE(status_sent("Remaining simulation time 0."));
}

// Only a request past the total is shortened: 0 + 100 may run to minute 100 itself, while 150
// above was cut to 99.
TEST_F(MainLoopTest, ARequestReachingExactlyTheTotalTimeRunsWhole) {
  ASSERT_EQ(init("-t 100"), 0);
  EXPECT_EQ(sim(100), 100);
  EXPECT_EQ(sim_time, 100);
  host.messages.clear();
  EXPECT_EQ(sim(1), 0);
  EXPECT_TRUE(status_sent(
      "Requested end time of simulation 102 is greater than preset total time -t 100."));
}

TEST_F(MainLoopTest, EveryCallReportsStartAndReturn) {
  ASSERT_EQ(init("-t 1000"), 0);
  ASSERT_EQ(sim(5), 5);
  const auto texts = host.texts(TAVRIN_MSG_STATUS);
  // Guards the size() - 2 index below.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 2], "Simulation started");
  // The elapsed seconds differ from run to run, so only the text before and after them is
  // compared.
  EXPECT_EQ(texts.back().rfind("Returned from simulation after ", 0), 0u);
  EXPECT_EQ(texts.back().substr(texts.back().size() - 14), " seconds.     ");
}

TEST_F(MainLoopTest, AStopMetInTheFirstMinuteReturnsZero) {
  ASSERT_EQ(init("-t 1000"), 0);
  complete(25);  // lot 1 leaves its tool set in minute 25 and is routed in 26
  engine().loop.stop_condition.mode = StopMode::kLotStep;
  engine().loop.stop_condition.armed = true;
  engine().loop.stop_condition.lot = 1;
  engine().loop.stop_condition.step = 1;
  // The stop comes in minute 26. That minute is worked and the clock moves to 27, but the return
  // value leaves out the stopping minute.
  EXPECT_EQ(sim(10), 0);
  EXPECT_EQ(sim_time, 27);
  // The request ends with the call it stopped, so the next call runs its full 10 minutes.
  EXPECT_FALSE(engine().loop.stop_request);
  EXPECT_EQ(sim(10), 10);
}

TEST_F(MainLoopTest, ABufferStopFiresWhenTheBufferGrowsPastTheThreshold) {
  ASSERT_EQ(init("-t 10000"), 0);
  engine().loop.stop_condition.buffer_check = true;
  engine().loop.stop_condition.buffer_toolset = 0;
  engine().loop.stop_condition.threshold = 1;
  // A lot every 10 minutes is more than the machine can take: the buffer grows.
  const std::int32_t done = sim(1000);
  EXPECT_LT(done, 1000);
  // The buffer must exceed the threshold: with 1, one waiting lot passes and the second stops the
  // call.
  EXPECT_EQ(queue(0).buffer_length, 2);
  EXPECT_EQ(sim_time, done + 1);
  EXPECT_TRUE(engine().loop.stop_condition.buffer_check);  // stays in force
}

TEST_F(MainLoopTest, DeliveredLotsAndRecentUsageBelongToTheCurrentCall) {
  ASSERT_EQ(init("-t 10000"), 0);
  ASSERT_EQ(sim(100), 100);
  EXPECT_FALSE(engine().stats.delivered_lots.empty());
  EXPECT_GT(group(0).slots[0].recent_busy, 0);
  const auto delivered_before = engine().stats.delivered_lots.size();
  ASSERT_EQ(sim(5), 5);
  EXPECT_LT(engine().stats.delivered_lots.size(), delivered_before);
  // The second call starts its interval at minute 100, where the first ended.
  EXPECT_EQ(engine().stats.interval_start, 100);
  // The bound is one lot's 10 processing minutes, not the 5 minutes of the call.
  EXPECT_LE(group(0).slots[0].recent_busy, 10);
}

TEST_F(MainLoopTest, TheStatusLineIsSentOncePerPercent) {
  ASSERT_EQ(init("-t 1000"), 0);
  // One percent of 1000 is 10 minutes, so most of these calls cross no percent. The 45 minutes in
  // all cross four, and call boundaries neither repeat nor lose a line.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(sim(1), 1);  // minutes 0 .. 29
  ASSERT_EQ(sim(15), 15);
  std::vector<std::string> lines;
  // Start and return messages share the status code, so the prefix picks out the progress lines.
  for (const auto &m : host.messages)
    if (m.code == TAVRIN_MSG_STATUS && m.text.rfind(" status = ", 0) == 0) lines.push_back(m.text);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], " status = 1%   wip = 0;  ");
  EXPECT_EQ(lines[3], " status = 4%   wip = 2;  ");
  const auto ticks = std::count_if(host.messages.begin(), host.messages.end(),
                                   [](const auto &m) { return m.code == TAVRIN_MSG_IDLE; });
  EXPECT_EQ(ticks, 4);
  // Text still buffered in the log would be missing from the file read next.
  console_log().flush();
  EXPECT_NE(tavrin_test::read_file("console.log").find("\n status = 1%   wip = 0;  \n"),
            std::string::npos);
}

}  // namespace
}  // namespace core_test
