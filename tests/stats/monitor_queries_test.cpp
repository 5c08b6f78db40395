// The host's six monitor queries: their arithmetic, their windows of time and
// their answers to bad tool set and machine numbers.
#include <gtest/gtest.h>

#include "core/unit_fab.h"
#include "engine_test_fixture.h"
#include "stats/running_stats.h"
#include "tavrin/tavrin.h"

namespace tavrin {
namespace {

// Puts known counters straight into the engine state and checks what the host's query functions
// compute from them. Every test starts from one tool set with three machines, so 0 is the only
// valid tool set number and 0 to 2 are the valid machine numbers. The measurement period starts
// out as minutes 0 to 100000, and tests that need another one change it before they query.
class MonitorQueries : public EngineStateTest {
 protected:
  void SetUp() override {
    EngineStateTest::SetUp();
    core_test::build_fab({core_test::UnitToolset(3)});
    engine().config.total_time = 100000;
    engine().config.use_start = 0;
  }
  MachineGroup &group() { return *engine().fab.machine_groups[0]; }
};

TEST_F(MonitorQueries, CountsOfTheFab) {
  // Three different values, so a query that reads the wrong counter fails.
  engine().lots.wip_count = 7;
  engine().stats.lots_out = 3;
  engine().stats.wafers_out = 71;
  EXPECT_EQ(tavrin_get_wip(), 7);
  EXPECT_EQ(tavrin_get_out_lot_count(), 3);
  EXPECT_EQ(tavrin_get_out_waf_count(), 71);
}

TEST_F(MonitorQueries, LastUseReportsTheLastMachineOverTheMeasurementPeriod) {
  for (tavrin::MachineSlot &slot : group().slots) slot.busy_minutes = 0;
  group().slots[0].busy_minutes = 90000;
  group().slots[2].busy_minutes = 5999;
  std::int32_t t = 0;
  // 5999 of 100000 minutes is 5.999 percent, cut to 5 rather than rounded; machine 0 would have
  // given 90.
  EXPECT_EQ(tavrin_get_last_use(&t), 5);
  engine().config.use_start = 40000;  // a period of 60000 minutes
  EXPECT_EQ(tavrin_get_last_use(&t), 9);
  engine().config.use_start = engine().config.total_time;  // nothing to measure
  EXPECT_EQ(tavrin_get_last_use(&t), 0);
}

TEST_F(MonitorQueries, FiguresPassThroughSinglePrecision) {
  // With a period of 100 minutes the percentage equals the busy minutes, so the precision loss
  // shows directly in the answer.
  engine().config.total_time = 100;
  group().slots[2].busy_minutes = 16777217;  // 2^24 + 1 has no single-precision value
  std::int32_t t = 0;
  EXPECT_EQ(tavrin_get_last_use(&t), 16777216);
}

TEST_F(MonitorQueries, RecentUsageCoversTheCurrentInterval) {
  sim_time = 1000;
  engine().stats.interval_start = 400;
  for (tavrin::MachineSlot &slot : group().slots) slot.recent_busy = 0;
  group().slots[0].recent_busy = 300;
  group().slots[1].recent_busy = 150;
  group().slots[3].recent_busy = 600;  // beyond the tool set's machines
  std::int32_t t = 0, m = 1;
  // The interval is 600 minutes long: (300 + 150 + 0) / (3 x 600) is 25 percent. Counting slot 3
  // as well would raise the sum to 1050.
  EXPECT_EQ(tavrin_get_recent_buf_ave(&t), 25);
  EXPECT_EQ(tavrin_get_recent_buf_ind(&t, &m), 25);
  m = 0;
  EXPECT_EQ(tavrin_get_recent_buf_ind(&t, &m), 50);
  engine().stats.interval_start = sim_time;  // no minute of the interval has passed
  EXPECT_EQ(tavrin_get_recent_buf_ave(&t), 0);
  EXPECT_EQ(tavrin_get_recent_buf_ind(&t, &m), 0);
}

TEST_F(MonitorQueries, BadNumbersAreReportedAndAnsweredWithMinusOne) {
  engine().host.remote_mode = true;
  // One past the only tool set; -1 and machine 3 below try the other bounds.
  std::int32_t t = 1, m = 0;
  const std::string toolsets = "Tool sets are available from no. 0 to 0.\nCommand will be ignored.";
  EXPECT_EQ(tavrin_get_last_use(&t), -1);
  EXPECT_EQ(tavrin_get_recent_buf_ave(&t), -1);
  t = -1;
  EXPECT_EQ(tavrin_get_recent_buf_ind(&t, &m), -1);
  t = 0;
  m = 3;
  EXPECT_EQ(tavrin_get_recent_buf_ind(&t, &m), -1);
  EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS),
            (std::vector<std::string>{
                toolsets, toolsets, toolsets,
                "Machines are available from no. 0 to 2.\nCommand will be ignored."}));
  EXPECT_EQ(log(), "\n" + toolsets + "\n\n");  // only the last-use query logs it
}

TEST_F(MonitorQueries, WithoutRemoteModeABoxIsShown) {
  std::int32_t t = 5;
  // The same refusal as in remote mode, but it goes to a message box and leaves the log empty.
  EXPECT_EQ(tavrin_get_last_use(&t), -1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Tavrin Error");
  EXPECT_EQ(host.boxes[0].style, TAVRIN_MB_ICONERROR);
  EXPECT_EQ(log(), "");
}

}  // namespace
}  // namespace tavrin
