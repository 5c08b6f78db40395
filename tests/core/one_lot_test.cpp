// One lot through one tool set, minute by minute: release, hand-overs, dispatch
// in even minutes, processing, return, transport, routing and recording.
#include <gtest/gtest.h>

#include "core_fixture.h"

namespace core_test {
namespace {

using namespace tavrin;

class OneLotTest : public CoreRunTest {
 protected:
  void SetUp() override {
    CoreRunTest::SetUp();
    Model model;
    model.toolsets = {ToolsetLine().set(kUnlD, 5).recipe(0, 10)};
    model.run_sheets = {{1, {{0, 0}}}};
    model.lot_start = "lots\nrelative\nheader\n" + lot_line(1, 1, 7, 0, 25, start_minute(), 0);
    model.write();
  }
  virtual int start_minute() const { return 10; }
};

TEST_F(OneLotTest, FollowsTheMinuteTimeline) {
  ASSERT_EQ(init("-t 1000 -cont_out"), 0);
  complete(11);  // released in minute 10, accepted by the lot mover in minute 11
  EXPECT_EQ(engine().lots.wip_count, 1);
  EXPECT_EQ(queue(0).arrivals, 0);
  complete(12);  // arrives and is dispatched in minute 12 (even)
  EXPECT_EQ(queue(0).arrivals, 1);
  EXPECT_EQ(queue(0).buffer_length, 0);
  EXPECT_EQ(queue(0).wait_sum, 0);
  EXPECT_EQ(group(0).slots[0].state, machine_state::kIdle);
  complete(13);  // the machine takes it in minute 13
  EXPECT_EQ(group(0).slots[0].state, machine_state::kProcessing);
  EXPECT_EQ(group(0).slots[0].process_start, 13);
  complete(22);
  EXPECT_EQ(group(0).slots[0].state, machine_state::kProcessing);
  complete(23);  // 10 minutes of processing end in minute 23
  EXPECT_EQ(group(0).slots[0].state, machine_state::kFinished);
  EXPECT_EQ(group(0).busy_minutes[0], 10);
  EXPECT_EQ(group(0).lots_done[0], 1);
  complete(24);  // idle again; the transfer at the end of minute 24 forwards the lot
  EXPECT_EQ(group(0).slots[0].state, machine_state::kIdle);
  EXPECT_EQ(queue(0).return_box[0].lot, 1);
  complete(25);  // the tool set holds it for its transport time, counted from minute 25
  ASSERT_EQ(queue(0).departures.size(), 1u);
  EXPECT_EQ(queue(0).departures.front().ready_time, 30);
  EXPECT_EQ(queue(0).departures.front().step, 1);
  complete(30);
  EXPECT_TRUE(queue(0).departures.empty());
  EXPECT_EQ(queue(0).processed, 1);
  complete(31);  // the lot mover routes it to the end and out of the fab
  EXPECT_EQ(engine().lots.wip_count, 0);
  EXPECT_EQ(engine().lots.lot_status[1].toolset, kLocationReady);
  EXPECT_TRUE(engine().stats.finished_lots.empty());
  complete(32);  // recorded at stop minute 33, two after it left the exit queue
  ASSERT_EQ(engine().stats.finished_lots.size(), 1u);
  const FinishedLot &lot = engine().stats.finished_lots.back();
  EXPECT_EQ(lot.lot, 1);
  EXPECT_EQ(lot.proc, 1);
  EXPECT_EQ(lot.prod, 7);
  EXPECT_EQ(lot.start, 10);
  EXPECT_EQ(lot.due, 10 + 60);  // raw process time 10 times the class 0 flow factor 6
  EXPECT_EQ(lot.stop, 33);
  EXPECT_EQ(lot.dur, 23);
  EXPECT_EQ(engine().stats.lots_processed, 1);
  EXPECT_EQ(engine().stats.lots_out, 1);
  EXPECT_EQ(engine().stats.wafers_out, 25);
  EXPECT_EQ(engine().lots.lot_map.count(1), 0u);
  EXPECT_EQ(host.texts(TAVRIN_MSG_LOT).back(), "1 1 7 25 0 10 70 33 23");
  EXPECT_EQ(tavrin_test::read_file("out/tavrin.out"),
            "lot:    proc:   prod.:  wafers: prio:   start:  due:    stop:   dur:    \n"
            "1       1       7       25      0       10      70      33      23      \n");
}

class OddArrivalTest : public OneLotTest {
  int start_minute() const override { return 11; }
};

TEST_F(OddArrivalTest, WaitsForTheNextEvenMinute) {
  ASSERT_EQ(init("-t 1000"), 0);
  complete(13);  // arrives in minute 13 (odd): no dispatch
  EXPECT_EQ(queue(0).buffer_length, 1);
  complete(14);
  EXPECT_EQ(queue(0).buffer_length, 0);
  EXPECT_EQ(queue(0).wait_sum, 1);
  ASSERT_EQ(sim(100), 100);
  ASSERT_EQ(engine().stats.finished_lots.size(), 1u);
  EXPECT_EQ(engine().stats.finished_lots.back().stop, 35);
}

}  // namespace
}  // namespace core_test
