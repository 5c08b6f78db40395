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
  EXPECT_EQ(group(0).slots[0].busy_minutes, 10);
  EXPECT_EQ(group(0).slots[0].lots_done, 1);
  complete(24);  // idle again; the transfer at the end of minute 24 forwards the lot
  EXPECT_EQ(group(0).slots[0].state, machine_state::kIdle);
  EXPECT_EQ(queue(0).return_seen[0].lot, 1);  // taken in the transfer
  complete(25);  // the tool set holds it for its transport time, counted from minute 25
  ASSERT_EQ(queue(0).departures().size(), 1u);
  EXPECT_EQ(queue(0).departures().front().ready_time, 30);
  EXPECT_EQ(queue(0).departures().front().step, 1);
  complete(30);
  EXPECT_TRUE(queue(0).departures().empty());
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

// What the machine does two minutes after its lot (finished in minute 23):
// become idle, or go down for what is due by then. In one call its finishing
// step may settle that ahead; in one-minute calls it is stepped. Both agree.
struct AfterLotCase {
  const char *name;
  std::int32_t failure;     // minute of the next failure, 0: none
  std::int32_t maint_at;    // minute of a maintenance by time, 0: none
  std::int32_t maint_lots;  // lots between maintenances by count, 0: none
  std::int32_t state;       // the machine's state at the end of minute 26
  std::int32_t since;       // ... which began in this minute
};

class AfterLotTest : public OneLotTest, public ::testing::WithParamInterface<AfterLotCase> {
 protected:
  void run(bool one_call) {
    ASSERT_EQ(init("-t 1000"), 0);
    const AfterLotCase &c = GetParam();
    MachineGroup &machines = group(0);
    if (c.failure > 0) {
      machines.params.mttr = 7;
      machines.slots[0].next_failure = c.failure;
      machines.slots[0].repair_time = 7;
    }
    if (c.maint_at > 0) {
      machines.params.maint_interval[0] = c.maint_at;
      machines.params.maint_duration[0] = 5;
      machines.params.maint_kind[0] = MaintenanceKind::kMinutes;
    }
    if (c.maint_lots > 0) {
      machines.params.maint_interval[1] = c.maint_lots;
      machines.params.maint_duration[1] = 5;
      machines.params.maint_kind[1] = MaintenanceKind::kLots;
    }
    if (one_call) {
      ASSERT_EQ(sim(27), 27);
    } else {
      complete(26);
    }
    EXPECT_EQ(machines.slots[0].state, c.state);
    EXPECT_EQ(machines.slots[0].state_start, c.since);
    const bool down = c.state != machine_state::kIdle;
    EXPECT_EQ(queue(0).down[0], down);
    EXPECT_EQ(queue(0).free[0], !down);
  }
};

TEST_P(AfterLotTest, InOneCall) {
  run(true);
}

TEST_P(AfterLotTest, MinuteByMinute) {
  run(false);
}

namespace ms = machine_state;
INSTANTIATE_TEST_SUITE_P(
    Cases, AfterLotTest,
    ::testing::Values(AfterLotCase{"Idle", 0, 0, 0, ms::kIdle, 23},
                      AfterLotCase{"FailureInBetween", 24, 0, 0, ms::kBreakdown, 25},
                      AfterLotCase{"FailureThen", 25, 0, 0, ms::kBreakdown, 25},
                      AfterLotCase{"FailureAfter", 26, 0, 0, ms::kBreakdown, 26},
                      AfterLotCase{"FailureLater", 27, 0, 0, ms::kIdle, 23},
                      AfterLotCase{"MaintenanceThen", 0, 25, 0, ms::kMaintenance1, 25},
                      AfterLotCase{"MaintenanceAfter", 0, 26, 0, ms::kMaintenance1, 26},
                      AfterLotCase{"MaintenanceAfterThisLot", 0, 0, 1, ms::kMaintenance2, 25},
                      AfterLotCase{"MaintenanceAfterTwoLots", 0, 0, 2, ms::kIdle, 23}),
    [](const ::testing::TestParamInfo<AfterLotCase> &info) { return info.param.name; });

// A call that stops between the finish and the idle step leaves the machine
// to the next call, which makes it idle in the same minute as without the stop:
// a second lot waiting at tool set 1 in minute 24 stops the call then.
TEST_F(CoreRunTest, AMachineFinishedBeforeAStopBecomesIdleInTheNextCall) {
  Model model;
  model.toolsets = {ToolsetLine().set(kUnlD, 5).recipe(0, 10), ToolsetLine().recipe(0, 100)};
  model.run_sheets = {{1, {{0, 0}}}, {2, {{1, 0}}}};
  model.lot_start = "lots\nrelative\nheader\n" + lot_line(1, 1, 7, 0, 25, 10, 0) +
                    lot_line(2, 2, 7, 0, 25, 11, 0) + lot_line(3, 2, 7, 0, 25, 1, 0);
  model.write();
  ASSERT_EQ(init("-t 1000"), 0);
  StopCondition &stop = engine().loop.stop_condition;
  stop.buffer_check = true;
  stop.buffer_toolset = 1;
  stop.threshold = 1;
  ASSERT_EQ(sim(100), 24);  // minute 24 worked, then the stop
  EXPECT_EQ(group(0).slots[0].state, machine_state::kFinished);
  EXPECT_EQ(group(0).slots[0].state_start, 23);
  ASSERT_EQ(sim(1), 1);  // minute 25
  EXPECT_EQ(group(0).slots[0].state, machine_state::kIdle);
  EXPECT_TRUE(queue(0).free[0]);
}

// Arrivals (the lot start file gives the minutes between starts): a lot
// handed to a tool set is taken into its buffer by that hand-over where nothing
// reads the buffer before the tool set's work in the next minute, else by that
// work. What a host or a condition reads is the same either way. Tool set 0,
// which the lot start cap watches by default, is left empty; tool set 1 works
// 100 minutes a lot, tool set 2 ten.
class ArrivalTest : public CoreRunTest {
 protected:
  void write_model(const std::string &lots) {
    Model model;
    model.toolsets = {ToolsetLine().recipe(0, 10), ToolsetLine().set(kUnlD, 5).recipe(0, 100),
                      ToolsetLine().recipe(0, 10)};
    model.run_sheets = {{1, {{0, 0}}}, {2, {{1, 0}}}, {3, {{2, 0}}}};
    model.lot_start = "lots\nrelative\nheader\n" + lots;
    model.write();
  }
};

// Released in minute 11, in the box after minute 12, in the buffer in minute
// 13, dispatched in 14: in one call as in calls of a minute, where each call
// ends with the lot still in its box (as the host saw it so far).
TEST_F(ArrivalTest, ALotInTheBoxAtACallsEndIsTakenByTheNextCall) {
  write_model(lot_line(1, 2, 7, 0, 25, 11, 0));
  for (const bool one_call : {true, false}) {
    SCOPED_TRACE(one_call ? "in one call" : "minute by minute");
    fresh_load();
    ASSERT_EQ(init("-t 1000"), 0);
    if (!one_call) {
      complete(12);
      EXPECT_EQ(queue(1).arrival.lot, 1);
      EXPECT_EQ(queue(1).buffer_length, 0);
      complete(13);
    } else {
      ASSERT_EQ(sim(14), 14);
    }
    EXPECT_EQ(queue(1).buffer_length, 1);
    EXPECT_EQ(queue(1).arrivals, 1);
    EXPECT_EQ(engine().lots.lot_map.at(1).queue_entry_time, 13);
    ASSERT_EQ(sim(1), 1);
    EXPECT_EQ(queue(1).buffer_length, 0);
    EXPECT_EQ(queue(1).wait_sum, 1);
    EXPECT_EQ(queue(1).occupancy_sum, 1);
  }
}

// The lot start cap (-buf) reads its buffer at the start of a minute, before
// the lot in the box is taken: lot 2 starts although lot 1 came in just then.
TEST_F(ArrivalTest, TheLotStartCapDoesNotCountTheLotInTheBox) {
  write_model(lot_line(1, 2, 7, 0, 25, 10, 0) + lot_line(2, 2, 7, 0, 25, 2, 0));
  ASSERT_EQ(init("-t 1000 -buf 1 1"), 0);
  ASSERT_EQ(sim(20), 20);
  EXPECT_EQ(engine().lots.wip_count, 2);
}

// Tool set 1 reaches two waiting lots when lot 3 arrives in minute 11: the
// call stops after that minute, not before. Lot 4, handed to tool set 2 at the
// end of that minute, is still in its box when the host looks.
TEST_F(ArrivalTest, ABufferStopComesInTheMinuteOfTheArrival) {
  write_model(lot_line(1, 2, 7, 0, 25, 4, 0) + lot_line(2, 2, 7, 0, 25, 3, 0) +
              lot_line(3, 2, 7, 0, 25, 2, 0) + lot_line(4, 3, 7, 0, 25, 1, 0));
  ASSERT_EQ(init("-t 1000"), 0);
  StopCondition &stop = engine().loop.stop_condition;
  stop.buffer_check = true;
  stop.buffer_toolset = 1;
  stop.threshold = 1;
  ASSERT_EQ(sim(100), 11);
  EXPECT_EQ(queue(1).buffer_length, 2);
  EXPECT_EQ(queue(2).arrival.lot, 4);
  EXPECT_EQ(queue(2).buffer_length, 0);
  ASSERT_EQ(sim(2), 2);
  EXPECT_EQ(engine().lots.lot_map.at(4).queue_entry_time, 12);
}

}  // namespace
}  // namespace core_test
