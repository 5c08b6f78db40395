// The lot mover on hand-built records: routing through marker steps, drops,
// yields, deferred lot commands, stop checks and delivery one lot per minute.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/stop_condition.h"
#include "frame/reporting.h"
#include "stats/running_stats.h"
#include "test_support.h"
#include "unit_fab.h"

namespace core_test {
namespace {

using namespace tavrin;

class LotMoverTest : public tavrin_test::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    tavrin_test::fresh_engine();
    console_log().open("console.log");
    build_fab({UnitToolset(), UnitToolset(), UnitToolset()});
  }
  void TearDown() override {
    console_log().close();
    ScratchDirTest::TearDown();
  }
  std::string log() {
    console_log().flush();
    return tavrin_test::read_file("console.log");
  }
  // A new lot handed over by the lot starter, moved in minute k.
  void enter(const LotToken &t, std::int32_t k) {
    engine().lots.lot_map[t.lot];
    engine().fab.lot_mover.lot_inbox = t;
    move(k);
  }
  // A lot leaving tool set `from`, moved in minute k.
  void leave(std::int32_t from, const LotToken &t, std::int32_t k) {
    engine().fab.lot_mover.from_toolset[static_cast<std::size_t>(from)].token = t;
    engine().fab.lot_mover.departures_pending.insert(from);
    move(k);
  }
  void move(std::int32_t k) {
    forget_deliveries();
    sim_time = k;
    engine().fab.lot_mover.move_lots();
  }
  // The lot delivered to tool set t, or an empty token.
  LotToken delivered(std::int32_t t) {
    const LotMover &mover = engine().fab.lot_mover;
    if (!mover.delivered.contains(t)) return LotToken{};
    for (std::size_t i = 0; i < mover.routed_count(); ++i)
      if (mover.routed_toolset(i) == t) return mover.routed[i];
    ADD_FAILURE() << "tool set " << t << " delivered without an entry";
    return LotToken{};
  }
  // The tool sets delivered to, in the order the transfer hands their lots
  // over; each is a member of `delivered`.
  std::vector<std::int32_t> delivery_order() {
    const LotMover &mover = engine().fab.lot_mover;
    std::vector<std::int32_t> order;
    for (std::size_t i = 0; i < mover.routed_count(); ++i) {
      order.push_back(mover.routed_toolset(i));
      EXPECT_TRUE(mover.delivered.contains(order.back()));
    }
    return order;
  }
  // What the transfer does with the delivery of the minute before.
  void forget_deliveries() { engine().fab.lot_mover.delivered.clear(); }
};

TEST_F(LotMoverTest, ANewLotGoesToItsFirstToolSetWithItsStatusWrittenWhole) {
  add_run_sheet(1, {{2, 6, 0}});
  LotRecord &r = add_lot(4, 9, 777);
  r.attribute = 3;
  r.flow_factor = 2.5f;
  // The token gives start 10, priority 1 and 20 wafers. Attribute, flow factor, product and due
  // minute come from the record, tool set 2 and recipe 6 from step 0 of the run sheet.
  enter(LotToken{10, 0, 4, 1, 0, 0, 1, 20}, 11);
  EXPECT_EQ(engine().lots.wip_count, 1);
  EXPECT_EQ(delivered(2).lot, 4);
  EXPECT_EQ(delivered(2).recipe, 6);
  const LotStatus &s = engine().lots.lot_status[4];
  EXPECT_EQ(s.start, 10);
  EXPECT_EQ(s.prio, 1);
  EXPECT_EQ(s.attribute, 3);
  EXPECT_EQ(s.wafers, 20);
  EXPECT_EQ(s.step, 0);
  EXPECT_EQ(s.toolset, 2);
  EXPECT_EQ(s.product, 9);
  EXPECT_FLOAT_EQ(s.flow_factor, 2.5f);
  EXPECT_EQ(s.due, 777);
}

TEST_F(LotMoverTest, TheSameTokenIsAcceptedOnceAndAnEmptyOneNever) {
  add_run_sheet(1, {{0, 0, 0}});
  enter(token(1), 11);
  move(12);
  EXPECT_EQ(engine().lots.wip_count, 1);
  enter(LotToken{}, 13);
  EXPECT_EQ(engine().lots.wip_count, 1);
  // Handed over again after the inbox was emptied: still the token last accepted.
  enter(token(1), 14);
  move(15);
  EXPECT_EQ(engine().lots.wip_count, 1);
  enter(token(2), 16);
  move(17);
  EXPECT_EQ(engine().lots.wip_count, 2);
}

TEST_F(LotMoverTest, ToolSetsReceiveOneLotPerMinuteInArrivalOrder) {
  add_run_sheet(1, {{0, 5, 0}, {2, 3, 0}});
  engine().fab.lot_mover.from_toolset[0].token = token(1, 0, 0, 25, 1);
  engine().fab.lot_mover.from_toolset[1].token = token(2, 0, 0, 25, 1);
  engine().fab.lot_mover.departures_pending.insert(0);
  engine().fab.lot_mover.departures_pending.insert(1);
  move(20);
  EXPECT_EQ(delivered(2).lot, 1);
  EXPECT_EQ(delivered(2).recipe, 3);
  EXPECT_EQ(delivery_order(), std::vector<std::int32_t>{2});
  EXPECT_EQ(engine().lots.lot_status[2].step, -1);  // still travelling
  // A lot for tool set 0, whose transport queue is empty, goes in the same
  // minute as the lot still waiting for tool set 2, and first: lots routed at
  // once come before those taken from a transport queue.
  engine().fab.lot_mover.from_toolset[1].token = token(3, 0, 0, 25, 0);
  engine().fab.lot_mover.departures_pending.insert(1);
  move(21);
  EXPECT_EQ(delivered(2).lot, 2);
  EXPECT_EQ(delivered(2).recipe, 3);  // through the transport queue
  EXPECT_EQ(delivered(0).lot, 3);
  EXPECT_EQ(delivered(0).recipe, 5);
  EXPECT_EQ(engine().lots.lot_status[2].step, 1);
  EXPECT_EQ(delivery_order(), (std::vector<std::int32_t>{0, 2}));
  move(22);
  EXPECT_TRUE(delivery_order().empty());
}

// Lots routed at once to empty transport queues keep their own tokens when the
// delivery hands them on in routing order, which is not tool set order.
TEST_F(LotMoverTest, LotsDeliveredAtOnceAreHandedOnInRoutingOrder) {
  add_run_sheet(1, {{0, 0, 0}, {2, 0, 0}});
  for (const std::int32_t k : {30, 31}) {
    engine().fab.lot_mover.from_toolset[0].token = token(k * 10, 0, 0, 25, 1);
    engine().fab.lot_mover.from_toolset[1].token = token(k * 10 + 1, 0, 0, 25, 0);
    engine().fab.lot_mover.departures_pending.insert(0);
    engine().fab.lot_mover.departures_pending.insert(1);
    move(k);
    EXPECT_EQ(delivery_order(), (std::vector<std::int32_t>{2, 0}));
    EXPECT_EQ(delivered(0).lot, k * 10 + 1);
    EXPECT_EQ(delivered(2).lot, k * 10);
    EXPECT_EQ(engine().lots.lot_status[k * 10].step, 1);
  }
}

// A departure whose lot the index does not hold yet files it, and the filing
// may grow the index's table: the departures after it in the same minute note
// their statuses in the table as it is then.
TEST_F(LotMoverTest, DeparturesAfterALotFiledInTheSameMinuteAreNotedWhole) {
  add_run_sheet(1, {{0, 0, 0}, {1, 2, 0}, {2, 3, 0}});
  add_lot(1);
  for (const std::int32_t lot : {2, 3}) {
    add_lot(lot);
    engine().lots.record(lot);
    engine().lots.status(lot);
  }
  // Enough lots only in the lot map that filing lot 1 grows the table.
  for (std::int32_t lot = 100; lot < 5100; ++lot) add_lot(lot);
  LotMover &mover = engine().fab.lot_mover;
  mover.from_toolset[0].token = token(1, 0, 0, 25, 1);
  mover.from_toolset[1].token = token(2, 0, 0, 25, 2);
  mover.from_toolset[2].token = token(3, 0, 0, 25, 1);
  for (const std::int32_t t : {0, 1, 2}) mover.departures_pending.insert(t);
  move(50);
  EXPECT_EQ(delivery_order(), (std::vector<std::int32_t>{1, 2}));
  const struct { std::int32_t lot, step, toolset; } expected[] = {{1, 1, 1}, {2, 2, 2}, {3, -1, 1}};
  for (const auto &e : expected) {
    const LotStatus &status = engine().lots.status(e.lot);
    EXPECT_EQ(status.step, e.step) << "lot " << e.lot;
    EXPECT_EQ(status.toolset, e.toolset) << "lot " << e.lot;
  }
}

struct AlternativeCase {
  std::int32_t buffers[3];
  std::int32_t toolset;
};

TEST_F(LotMoverTest, AlternativesTakeTheShortestBufferAndContinueAfterTheLast) {
  add_run_sheet(1, {{0, 0, 0}, {kAlternativeToolsets, 3, 0}, {0, 1, 0}, {1, 2, 0}, {2, 3, 0}});
  for (const AlternativeCase c : {AlternativeCase{{4, 2, 2}, 1}, AlternativeCase{{1, 5, 3}, 0}}) {
    for (int t = 0; t < 3; ++t)
      engine().fab.toolset_queues[static_cast<std::size_t>(t)]->buffer_length = c.buffers[t];
    leave(0, token(1 + c.toolset, 0, 0, 25, 1), 30 + c.toolset);
    const LotToken t = delivered(c.toolset);
    EXPECT_EQ(t.lot, 1 + c.toolset);
    EXPECT_EQ(t.step, 4);  // after processing the lot goes on with step 5
    EXPECT_EQ(t.recipe, 1 + c.toolset);
    EXPECT_EQ(engine().lots.lot_status[t.lot].toolset, c.toolset);
  }
}

TEST_F(LotMoverTest, ATimeConstraintWindowRaisesThePriorityUntilItsEnd) {
  // Step 0 allows 100 minutes. The lot enters in minute 10 and meets the end marker in minute 150,
  // so it is 150 - 10 - 100 = 40 minutes late. Its priority 0 is saved, raised to 2 inside the
  // window and restored at the end.
  add_run_sheet(1,
                {{kTimeConstraintBegin, 100, 0}, {0, 0, 0}, {kTimeConstraintEnd, 0, 0}, {1, 0, 0}});
  enter(token(1, 0, 0), 10);
  EXPECT_EQ(delivered(0).prio, 2);
  EXPECT_EQ(delivered(0).step, 1);
  EXPECT_EQ(engine().lots.lot_map[1].tc_start, 10);
  EXPECT_EQ(engine().lots.lot_map[1].saved_prio, 0);
  leave(0, token(1, 0, 2, 25, 2), 150);
  EXPECT_EQ(delivered(1).prio, 0);
  EXPECT_EQ(delivered(1).step, 3);
  EXPECT_EQ(engine().lots.lot_map[1].tc_start, -1);
  EXPECT_NE(log().find("Lot time constraint exceeded by 40 minutes, lot 1, step 2, 150 minutes."),
            std::string::npos);
}

TEST_F(LotMoverTest, MissingWindowMarkersAreReported) {
  add_run_sheet(1, {{kTimeConstraintBegin, 5, 0},
                    {kTimeConstraintBegin, 5, 0},
                    {0, 0, 0},
                    {kTimeConstraintEnd, 0, 0},
                    {kTimeConstraintEnd, 0, 0},
                    {1, 0, 0}});
  enter(token(1), 10);                  // opens the window, reaches step 1
  leave(0, token(1, 0, 2, 25, 1), 11);  // a second begin without end
  leave(0, token(1, 0, 1, 25, 3), 12);  // end
  leave(0, token(1, 0, 1, 25, 4), 13);  // end without begin
  // Read once after all four moves, so the test fixes the texts but not which move writes them.
  const std::string text = log();
  EXPECT_NE(text.find("No end of time constraint set for lot 1 at step 1.\n"
                      "Check run sheet of process 1 for missing exit step 22223."),
            std::string::npos);
  EXPECT_NE(text.find("No begin of time constraint set for lot 1 at step 4.\n"
                      "Check run sheet of process 1 for missing entry step 22222."),
            std::string::npos);
}

// The lot passes the end marker at step 1 and comes to step 2, past the listed steps. There the
// closing entry of the run sheet is taken for a tool set number, so the lot is dropped instead of
// delivered.
TEST_F(LotMoverTest, AMarkerFollowedByTheEndDropsTheLot) {
  add_run_sheet(1, {{0, 0, 0}, {kTimeConstraintEnd, 0, 0}});
  enter(token(1), 10);
  leave(0, token(1, 0, 0, 25, 1), 11);
  EXPECT_EQ(engine().lots.wip_count, 0);
  EXPECT_NE(log().find("\nlot: 1, process: 1, step: 2 :\nmachine no. 9998 not available !!\n"
                       " lot will be skipped !!\n"),
            std::string::npos);
  // Dropping a lot lowers the WIP but keeps its record.
  EXPECT_EQ(engine().lots.lot_map.count(1), 1u);
}

TEST_F(LotMoverTest, ARecipeOfNineOrMoreDropsTheLot) {
  add_run_sheet(1, {{1, 9, 0}});
  enter(token(1), 10);
  EXPECT_EQ(engine().lots.wip_count, 0);
  EXPECT_NE(log().find("machine no. 1 recipe no. 9 not available !!"), std::string::npos);
}

TEST_F(LotMoverTest, TheEndOfASubRunSheetReturnsTheLotToItsSavedPosition) {
  add_run_sheet(7, {{0, 0, 0}, {1, 0, 0}, {2, 4, 0}});
  add_run_sheet(7001, {{0, 0, 0}}, kSubRunSheetEnd);
  LotRecord &r = add_lot(5);
  r.rw_lot = 5;
  r.rw_proc = 7;
  r.rw_step = 2;
  r.rw_recipe = 0;
  r.rw_wafers = 25;
  engine().lots.lot_status[5].rework = 7001;
  leave(0, LotToken{1, 0, 5, 7001, 1, 0, 0, 3}, 40);
  const LotToken t = delivered(2);
  EXPECT_EQ(t.process, 7);
  EXPECT_EQ(t.step, 2);
  EXPECT_EQ(t.recipe, 4);
  EXPECT_EQ(t.wafers, 25);
  EXPECT_EQ(engine().lots.lot_map[5].rw_proc, 0);
  EXPECT_EQ(engine().lots.lot_status[5].rework, 0);
}

TEST_F(LotMoverTest, EndAndScrapMarkersSendTheLotOutOneLotPerMinute) {
  add_run_sheet(1, {{0, 0, 0}});
  add_run_sheet(2, {{0, 0, 0}, {kScrapStep, 0, 0}});
  engine().lots.wip_count = 2;
  engine().fab.lot_mover.from_toolset[0].token = token(1, 0, 0, 25, 1, 1);
  engine().fab.lot_mover.from_toolset[1].token = token(2, 0, 0, 25, 1, 2);
  engine().fab.lot_mover.departures_pending.insert(0);
  engine().fab.lot_mover.departures_pending.insert(1);
  move(50);
  EXPECT_EQ(engine().fab.lot_mover.lot_outbox.lot, 1);
  EXPECT_TRUE(engine().loop.transfers.lot_outbox_ready);
  EXPECT_EQ(engine().lots.wip_count, 1);
  EXPECT_EQ(engine().lots.lot_status[1].toolset, kLocationReady);
  EXPECT_EQ(engine().lots.lot_status[2].toolset, kLocationScrap);
  move(51);
  EXPECT_EQ(engine().fab.lot_mover.lot_outbox.lot, 2);
  EXPECT_EQ(engine().lots.wip_count, 0);
}

TEST_F(LotMoverTest, YieldsMarkLotsAndRemoveWafers) {
  add_run_sheet(1, {{0, 0, 0}, {1, 0, 0}});
  engine().config.lot_yield_on = true;
  engine().config.lot_yield = 0;  // every lot is marked
  LotRecord &r = add_lot(1);
  r.step_count = 2;
  enter(token(1), 10);
  EXPECT_TRUE(engine().lots.lot_map[1].scrap_flag);
  EXPECT_LT(engine().lots.lot_map[1].scrap_step, 2);
  engine().config.lot_yield_on = false;
  engine().config.wafer_yield_on = true;
  engine().config.wafer_yield = 0;  // every wafer is lost
  enter(token(2), 11);
  EXPECT_EQ(delivered(0).lot, 2);
  EXPECT_EQ(delivered(0).wafers, 0);
}

TEST_F(LotMoverTest, DeferredActionsStoreALotOrChangeItsPriority) {
  add_run_sheet(1, {{0, 0, 0}, {1, 0, 0}});
  engine().fab.lot_mover.pending_lot_actions.emplace(1, LotAction{LotAction::Kind::kSetPrio, 2});
  engine().fab.lot_mover.pending_lot_actions.emplace(1, LotAction{LotAction::Kind::kStore, 0});
  engine().fab.lot_mover.pending_actions_present = true;
  leave(0, token(1, 0, 0, 25, 1), 20);
  EXPECT_EQ(delivered(1).prio, 2);
  EXPECT_EQ(engine().lots.lot_status[1].prio, 2);
  leave(1, token(1, 0, 2, 25, 1), 21);
  EXPECT_EQ(delivered(1).lot, 0);
  EXPECT_EQ(engine().fab.lot_mover.stored_lots.count(1), 1u);
  EXPECT_EQ(engine().lots.lot_status[1].toolset, kLocationStored);
  EXPECT_FALSE(engine().fab.lot_mover.pending_actions_present);
  engine().fab.lot_mover.returned_lots.push_back(engine().fab.lot_mover.stored_lots[1]);
  move(22);
  EXPECT_EQ(delivered(1).lot, 1);
}

TEST_F(LotMoverTest, ALotStopConditionFiresOnceAtItsStep) {
  add_run_sheet(1, {{0, 0, 0}, {1, 0, 0}});
  engine().loop.stop_condition.mode = StopMode::kLotStep;
  engine().loop.stop_condition.armed = true;
  engine().loop.stop_condition.lot = 1;
  engine().loop.stop_condition.step = 1;
  // Lot 2 reaches step 1 as well and must not set off the condition for lot 1. The condition is
  // written without set_stop, so the test shows that move_lots makes the check itself.
  leave(0, token(2, 0, 0, 25, 1), 20);
  EXPECT_FALSE(engine().loop.stop_request);
  leave(0, token(1, 0, 0, 25, 1), 21);
  EXPECT_TRUE(engine().loop.stop_request);
  EXPECT_FALSE(engine().loop.stop_condition.armed);
}

// Every look-up is asked twice: the first fills the cache, the second is
// answered from it. Processes 3 and 67 share a cache slot.
TEST_F(LotMoverTest, RunSheetStepsComeFromTheLoadedSheetAndNeverFromAStaleCacheEntry) {
  struct Case {
    std::int32_t process, step;
    RunSheetStep expected;
  };
  const auto check = [](const std::vector<Case> &cases) {
    for (int pass = 0; pass < 2; ++pass)
      for (const Case &c : cases) {
        const RunSheetStep got = run_sheet_step(c.process, c.step);
        EXPECT_EQ(got.toolset, c.expected.toolset) << c.process << "/" << c.step;
        EXPECT_EQ(got.recipe, c.expected.recipe) << c.process << "/" << c.step;
        EXPECT_EQ(got.rework, c.expected.rework) << c.process << "/" << c.step;
      }
  };
  constexpr RunSheetStep kNone{-1, 0, 0};
  constexpr RunSheetStep kEnd{kRunSheetEnd, kRunSheetEnd, kRunSheetEnd};
  add_run_sheet(3, {{2, 4, 0}, {1, 5, 7}});
  check({{3, 0, {2, 4, 0}},
         {3, 1, {1, 5, 7}},
         {3, 2, kEnd},
         {3, 3, kNone},
         {3, -1, kNone},
         {3, kMaxRunSheetSteps, kNone},
         {67, 0, kNone},
         {4, 0, kNone}});
  // The table emptied: the cached entry lies beyond it.
  engine().model.run_sheets = RunSheetTable(1);
  engine().model.process_index.clear();
  check({{3, 0, kNone}});
  // Filled anew: the same entry now holds another process of the same slot.
  add_run_sheet(67, {{0, 8, 0}});
  check({{3, 0, kNone}, {67, 0, {0, 8, 0}}, {67, 1, kEnd}});
}

}  // namespace
}  // namespace core_test
