// The end-of-minute transfer and the traces written during the run.
#include <gtest/gtest.h>

#include <vector>

#include "core/minute_calendar.h"
#include "core/transfer_lists.h"
#include "core_fixture.h"
#include "frame/trace_files.h"
#include "unit_fab.h"

namespace core_test {
namespace {

using namespace tavrin;

// Each suite starts from a fresh engine.
using Transfer = tavrin_test::FreshEngineTest;

TEST_F(Transfer, CopiesOnlyNotedMailboxesAndEmptiesTheLists) {
  build_fab({UnitToolset(2), UnitToolset(2)});
  ToolsetQueue &q = *engine().fab.toolset_queues[1];
  MachineGroup &g = *engine().fab.machine_groups[1];
  q.dispatch_box[0] = token(1);
  q.dispatch_box[1] = token(2);
  engine().loop.transfers.dispatch.push_back({1, 1});
  g.slots[0].output_box = token(3);
  engine().loop.transfers.output.push_back({1, 0});
  g.slots[1].idle_flag = false;
  engine().loop.transfers.idle.push_back({1, 1});
  g.slots[0].down_flag = true;  // written but not noted: not copied
  apply_transfers();
  EXPECT_EQ(g.slots[0].input_box.lot, 0);
  EXPECT_EQ(g.slots[1].input_box.lot, 2);
  EXPECT_EQ(q.return_seen[0].lot, 3);
  EXPECT_FALSE(q.free[1]);
  EXPECT_FALSE(q.down[0]);
  EXPECT_TRUE(engine().loop.transfers.dispatch.empty());
  EXPECT_TRUE(engine().loop.transfers.output.empty());
  EXPECT_TRUE(engine().loop.transfers.idle.empty());
}

// A return only adds a departure, so the transfer takes it into the tool set's
// departures at once (ready after the transport time counted from the minute
// that begins); a machine beyond the count (the host lowered it) and -p1 leave
// it to the tool set's own work.
TEST_F(Transfer, AReturnBecomesADepartureUnlessTheToolSetMustTakeIt) {
  build_fab({UnitToolset(2)});
  ToolsetQueue &q = *engine().fab.toolset_queues[0];
  MachineGroup &g = *engine().fab.machine_groups[0];
  const std::int32_t transport = 5;
  q.params.unl_d = transport;
  sim_time = 100;
  const auto hand_back = [&](std::int32_t machine, std::int32_t lot) {
    g.slots[machine].output_box = token(lot);
    engine().loop.transfers.output.push_back({0, machine});
    apply_transfers();
  };
  hand_back(1, 5);
  ASSERT_EQ(q.departures().size(), 1u);
  EXPECT_EQ(q.departures().front().ready_time, 100 + transport);
  EXPECT_EQ(q.returns_pending, 0u);

  q.params.machines = 1;
  hand_back(1, 6);
  EXPECT_EQ(q.departures().size(), 1u);
  EXPECT_EQ(q.returns_pending, 2u);
  q.params.machines = 2;
  sim_time = 101;
  q.work();
  ASSERT_EQ(q.departures().size(), 2u);
  EXPECT_EQ(q.departures().back().lot, 6);
  EXPECT_EQ(q.departures().back().ready_time, 101 + transport);

  engine().config.p1_mode = true;
  hand_back(0, 7);
  EXPECT_EQ(q.departures().size(), 2u);
  EXPECT_EQ(q.returns_pending, 1u);
}

// A lot forwarded at once is handed on from its machine's finished box, after
// the returns of the group work (from their output boxes) noted in the minute.
TEST_F(Transfer, ForwardedLotsFollowTheGroupWorksReturnsFromTheirFinishedBoxes) {
  build_fab({UnitToolset(3)});
  ToolsetQueue &q = *engine().fab.toolset_queues[0];
  MachineGroup &g = *engine().fab.machine_groups[0];
  q.params.unl_d = 5;
  sim_time = 100;
  TransferLists &x = engine().loop.transfers;
  g.slots[2].finished_box() = token(7);
  g.slots[2].output_box = token(8);  // not handed on: the forward reads the finished box
  x.forward.push_back({0, 2});
  g.slots[1].output_box = token(6);
  g.slots[1].finished_box() = token(9);
  x.output.push_back({0, 1});
  apply_transfers();
  ASSERT_EQ(q.departures().size(), 2u);
  EXPECT_EQ(q.departures().front().lot, 6);
  EXPECT_EQ(q.departures().back().lot, 7);
  EXPECT_TRUE(x.forward.empty());
}

// The first departure waits in the departure box itself when it is the only
// one: a departure leaves its token there, and the transfer hands it to the
// lot mover before a return of the same minute may take the box again; lots
// returned behind it wait in the ring and leave in their order.
TEST_F(Transfer, ADepartureReachesTheLotMoverBeforeAReturnTakesTheBox) {
  build_fab({UnitToolset(2)});
  add_run_sheet(1, {{0, 0, 0}, {0, 0, 0}});
  ToolsetQueue &q = *engine().fab.toolset_queues[0];
  MachineGroup &g = *engine().fab.machine_groups[0];
  q.params.unl_d = 0;
  const auto returned = [&](std::int32_t machine, std::int32_t lot) {
    g.slots[machine].output_box = token(lot, 0, 0, 25, 1);
    engine().loop.transfers.output.push_back({0, machine});
  };
  const auto departures = [&q] {
    std::vector<std::int32_t> lots;
    if (!q.departures().empty()) lots.push_back(q.departures().front().lot);
    if (q.departures().size() > 1) lots.push_back(q.departures().back().lot);
    return lots;
  };
  sim_time = 100;
  returned(0, 5);
  apply_transfers();
  EXPECT_EQ(departures(), std::vector<std::int32_t>{5});
  q.depart_one();
  EXPECT_TRUE(q.departures().empty());
  returned(1, 6);  // in the transfer that hands lot 5 on
  apply_transfers();
  EXPECT_EQ(engine().fab.lot_mover.from_toolset[0].token.lot, 5);
  EXPECT_EQ(departures(), std::vector<std::int32_t>{6});

  sim_time = 101;
  returned(0, 7);
  apply_transfers();
  EXPECT_EQ(departures(), (std::vector<std::int32_t>{6, 7}));
  EXPECT_EQ(q.departures().size(), 2u);
  for (const std::int32_t lot : {6, 7}) {
    q.depart_one();
    EXPECT_EQ(q.departure_box.lot, lot);
  }
  EXPECT_EQ(q.processed, 3);
  EXPECT_TRUE(q.departures().empty());
  q.depart_one();  // nothing left
  EXPECT_EQ(q.processed, 3);
  returned(1, 8);
  apply_transfers();
  EXPECT_EQ(engine().fab.lot_mover.from_toolset[0].token.lot, 7);
  EXPECT_EQ(departures(), std::vector<std::int32_t>{8});
}

// The transfer writes a return box only when the tool set reads it later: a
// return still waiting there (its machine was beyond the count) is replaced by
// the one the transfer takes at once, so the tool set's work takes neither again.
TEST_F(Transfer, AReturnTakenAtOnceReplacesOneWaitingInTheBox) {
  build_fab({UnitToolset(2)});
  ToolsetQueue &q = *engine().fab.toolset_queues[0];
  MachineGroup &g = *engine().fab.machine_groups[0];
  q.params.unl_d = 5;  // the departure stays while the tool set works
  sim_time = 100;
  const auto hand_back = [&](std::int32_t lot) {
    g.slots[1].output_box = token(lot);
    engine().loop.transfers.output.push_back({0, 1});
    apply_transfers();
  };
  q.params.machines = 1;
  hand_back(5);
  EXPECT_EQ(q.returns_pending, 2u);
  q.params.machines = 2;
  hand_back(6);
  ASSERT_EQ(q.departures().size(), 1u);
  EXPECT_EQ(q.departures().front().lot, 6);
  sim_time = 101;
  q.work();
  EXPECT_EQ(q.returns_pending, 0u);
  ASSERT_EQ(q.departures().size(), 1u);
  EXPECT_EQ(q.departures().front().lot, 6);
}

// A departure mailbox noted again with the token it held before, or empty,
// gives the lot mover nothing to route.
TEST_F(Transfer, ADepartureIsTakenOnlyWithATokenNotTakenBefore) {
  build_fab({UnitToolset(), UnitToolset()});
  ToolsetQueue &q = *engine().fab.toolset_queues[1];
  LotMover &mover = engine().fab.lot_mover;
  struct Case {
    std::int32_t lot;  // 0: an empty mailbox
    bool taken;
  };
  for (const Case c : {Case{4, true}, Case{4, false}, Case{0, false}, Case{5, true}}) {
    q.departure_box = c.lot == 0 ? LotToken{} : token(c.lot);
    engine().loop.transfers.from_toolset.push_back(1);
    mover.departures_pending.clear();
    apply_transfers();
    EXPECT_EQ(mover.departures_pending.contains(1), c.taken) << c.lot;
    EXPECT_EQ(mover.from_toolset[1].token.lot, c.lot == 5 ? 5 : 4) << c.lot;
  }
  EXPECT_FALSE(mover.departures_pending.contains(0));
}

// With -p1 a lot handed back by its machine enters the buffer before a lot
// arriving in the same minute, so the transfer leaves the arrival to the tool
// set's work (in an odd minute: nothing is dispatched).
TEST_F(Transfer, WithP1AnArrivalQueuesBehindTheLotHandedBack) {
  build_fab({UnitToolset(2), UnitToolset(2)});
  engine().config.p1_mode = true;
  sim_time = 11;
  engine().loop.call_end = 100;
  ToolsetQueue &q = *engine().fab.toolset_queues[1];
  engine().fab.machine_groups[1]->handback_box[0] = token(1);
  engine().loop.transfers.handback.push_back({1, 0});
  engine().fab.lot_mover.deliver_at_once(1, token(2));
  apply_transfers();
  q.work();
  EXPECT_EQ(lots_of(q.prio_lists[0]), (std::vector<std::int32_t>{1, 2}));
}

TEST_F(Transfer, InterruptionKindsWaitForP1Mode) {
  engine().config.p1_mode = false;
  build_fab({UnitToolset()});
  const std::size_t noted = engine().loop.transfers.interrupt.size();
  EXPECT_GT(noted, 0u);  // the hold requests noted at set-up
  engine().fab.machine_groups[0]->handback_box[0] = token(4);
  engine().loop.transfers.handback.push_back({0, 0});
  apply_transfers();
  EXPECT_EQ(engine().fab.toolset_queues[0]->handback_box[0].lot, 0);
  EXPECT_EQ(engine().loop.transfers.interrupt.size(), noted);
  engine().config.p1_mode = true;
  apply_transfers();
  EXPECT_EQ(engine().fab.toolset_queues[0]->handback_box[0].lot, 4);
  EXPECT_TRUE(engine().loop.transfers.interrupt.empty());
}

TEST_F(Transfer, TheSameFlagNotedTwiceCopiesTheLastValue) {
  build_fab({UnitToolset()});
  MachineGroup &g = *engine().fab.machine_groups[0];
  g.slots[0].idle_flag = false;
  engine().loop.transfers.idle.push_back({0, 0});
  g.slots[0].idle_flag = true;
  engine().loop.transfers.idle.push_back({0, 0});
  apply_transfers();
  EXPECT_TRUE(engine().fab.toolset_queues[0]->free[0]);
}

// A machine that becomes free wakes its tool set for the next dispatch minute
// only while lots wait there; a usage trace counts it at once even with an
// empty buffer. Otherwise the tool set keeps the minute it was filed for.
TEST_F(Transfer, AFreedMachineWakesItsToolSetOnlyForWaitingLotsOrATrace) {
  struct Case {
    bool lot_waits;
    bool usage_trace;
    std::int32_t due;
  };
  for (const Case c : {Case{false, false, 500}, Case{true, false, 102}, Case{false, true, 101},
                       Case{true, true, 101}}) {
    SCOPED_TRACE(testing::Message() << c.lot_waits << c.usage_trace);
    build_fab({UnitToolset()});
    ToolsetQueue &q = *engine().fab.toolset_queues[0];
    MinuteCalendar &calendar = engine().loop.calendar;
    engine().config.trace_on = c.usage_trace;  // a usage trace comes with traces on
    q.params.usage_trace = c.usage_trace;
    q.set_free(0, false);
    if (c.lot_waits) list_push_back(q.prio_lists[0], token(1));
    calendar.file(MinuteCalendar::kQueue, 0, 500);
    sim_time = 101;
    engine().loop.transfers.idle.push_back({0, 0});  // the slot's idle flag is set
    apply_transfers();
    EXPECT_TRUE(q.free[0]);
    EXPECT_EQ(calendar.due(MinuteCalendar::kQueue, 0), c.due);
  }
}

class TraceRun : public CoreRunTest {};

TEST_F(TraceRun, UsageAndBufferTracesFollowTheTracedToolSet) {
  Model model;
  model.toolsets = {ToolsetLine().recipe(0, 10), ToolsetLine().set(kMachines, 2).recipe(0, 10)};
  model.run_sheets = {{1, {{0, 0}, {1, 0}}}};
  model.lot_start = "lots\n\nheader\n" + lot_line(1, 1, 1, 0, 25, 10, 0);
  model.write();
  ASSERT_EQ(init("-t 1000 -trace 1"), 0);
  ASSERT_EQ(sim(100), 100);
  tra_stream().flush();
  occ_stream().flush();
  // Until the first transfer the tool set sees no free machine. Lot 1 arrives at
  // tool set 1 in minute 27, is dispatched in 28 and taken in 29; the tool set
  // sees its machine busy from minute 30 and free again from 42.
  EXPECT_EQ(tavrin_test::read_file("out/tavrin.occ"),
            "Tavrin tool set no. 1: machines in use\n\n"
            "0\t1\t2\n1\t1\t0\n30\t1\t1\n42\t1\t0\n");
  EXPECT_EQ(tavrin_test::read_file("out/tavrin.tra"),
            "Tavrin tool set no. 1: machines available\n\n"
            "0\t1\t2\n");
  ASSERT_EQ(engine().stats.buffer_trace.size(), 2u);
  EXPECT_EQ(engine().stats.buffer_trace[0].minute, 27);
  EXPECT_EQ(engine().stats.buffer_trace[0].toolset, 1);
  EXPECT_EQ(engine().stats.buffer_trace[0].length, 1);
  EXPECT_EQ(engine().stats.buffer_trace[1].minute, 28);
  EXPECT_EQ(engine().stats.buffer_trace[1].length, 0);
  ASSERT_GE(engine().stats.wip_trace.size(), 2u);
  EXPECT_EQ(engine().stats.wip_trace[0].minute, 11);
  EXPECT_EQ(engine().stats.wip_trace[0].wip, 1);
  EXPECT_EQ(engine().stats.wip_trace.back().wip, 0);
}

}  // namespace
}  // namespace core_test
