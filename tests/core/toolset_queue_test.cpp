// The queue side of a tool set on hand-built records: ordering by the dispatch
// rules, plain dispatch, batches, setup-aware choices, departures and rework.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "unit_fab.h"

namespace core_test {
namespace {

using namespace tavrin;

// Each suite starts from a fresh engine.
using BatchFormation = tavrin_test::FreshEngineTest;
using Departures = tavrin_test::FreshEngineTest;
using ImplanterChoice = tavrin_test::FreshEngineTest;
using OrderingSideEffects = tavrin_test::FreshEngineTest;
using PlainDispatch = tavrin_test::FreshEngineTest;

// Puts a lot into the buffer as an arrival would, entered at minute `entered`.
void put(ToolsetQueue &q, const LotToken &t, std::int32_t entered = 0) {
  // Keeps by hand what the queue's work relies on: the token in the list of its priority, the
  // count per recipe and the entry minute in the lot record. The buffer length is recomputed last
  // so that it includes the new lot. Indexing lot_map creates a missing record, so tests that need
  // no special lot data can skip add_lot.
  list_push_back(q.prio_lists[static_cast<std::size_t>(t.prio)], t);
  ++q.recipe_count[static_cast<std::size_t>(t.recipe)];
  engine().lots.lot_map[t.lot].queue_entry_time = entered;
  q.recompute_buffer_length();
}

// Valid only after build_fab has run in the current test, as it dereferences the first entry of
// the fab's tool sets.
ToolsetQueue &queue0() {
  return *engine().fab.toolset_queues[0];
}

// --- Ordering ---------------------------------------------------------------

struct OrderCase {
  const char *name;
  std::int32_t rule;
  // A callback, not ready data, because the parameters are built when the suite is registered,
  // while the lots must go into the engine and fab that the running test has set up.
  std::function<void()> lots;  // fills lot records and the normal-priority list
  std::vector<std::int32_t> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const OrderCase &c, std::ostream *out) {
  *out << c.name;
}

class OrderingTest : public tavrin_test::FreshEngineTest,
                     public ::testing::WithParamInterface<OrderCase> {};

// The clock is set before the lots are added and sorted, because waiting times are measured
// against minute 1000. The list is sorted by a direct call to order_list, so no dispatch takes
// lots away before the comparison.
TEST_P(OrderingTest, SortsStablyByTheRuleKey) {
  const OrderCase &c = GetParam();
  build_fab({UnitToolset().rule(c.rule).recipe(0, 30).recipe(1, 10).recipe(2, 20)});
  sim_time = 1000;
  c.lots();
  queue0().order_list(0);
  EXPECT_EQ(lots_of(queue0().prio_lists[0]), c.expected);
}

// All three enter at minute 1000, the current minute, so nobody has waited and only the due dates
// and the arrival order 1, 2, 3 can decide.
void three_lots_with_dues(std::int32_t a, std::int32_t b, std::int32_t c) {
  add_lot(1, 0, a);
  add_lot(2, 0, b);
  add_lot(3, 0, c);
  for (int lot = 1; lot <= 3; ++lot) put(queue0(), token(lot), 1000);
}

// With process times 30, 10 and 20, shortest first gives 2, 3, 1. Only lot 1's entry minute
// varies: entered at 279 it has waited 721 minutes and moves to the front, while at 280 it has
// waited exactly 720 and stays last.
void three_lots_with_recipes(std::int32_t first_entered) {
  put(queue0(), token(1, 0), first_entered);
  put(queue0(), token(2, 1), 1000);
  put(queue0(), token(3, 2), 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, OrderingTest,
    ::testing::Values(
        OrderCase{"FifoKeepsArrivalOrder", 0, [] { three_lots_with_dues(30, 10, 20); }, {1, 2, 3}},
        OrderCase{"EddByDueDate", 4, [] { three_lots_with_dues(30, 10, 20); }, {2, 3, 1}},
        OrderCase{
            "EddTiesKeepArrivalOrder", 4, [] { three_lots_with_dues(20, 10, 10); }, {2, 3, 1}},
        OrderCase{"SptfByProcessTime", 2, [] { three_lots_with_recipes(1000); }, {2, 3, 1}},
        OrderCase{
            "SptfPutsLongWaitersFirst", 2, [] { three_lots_with_recipes(1000 - 721); }, {1, 2, 3}},
        OrderCase{
            "SptfWaitLimitIsExclusive", 2, [] { three_lots_with_recipes(1000 - 720); }, {2, 3, 1}},
        OrderCase{"WsptByTimeOverWeight",
                  5,
                  [] {
                    // Lots 1 and 2 tie at 10 on purpose, so the expected 3, 1, 2 also checks that
                    // ties keep arrival order.
                    add_lot(1).weight = 3;  // 30 / 3 = 10
                    add_lot(2).weight = 1;  // 10 / 1 = 10
                    add_lot(3).weight = 4;  // 20 / 4 = 5
                    three_lots_with_recipes(1000);
                  },
                  {3, 1, 2}},
        OrderCase{"OddByOperationDueDate",
                  3,
                  [] {
                    // The row is indexed by the token's step and scaled by the lot's flow factor.
                    // The keys are 60, 50 and 60, so lot 2 leads and lots 1 and 3 stay in arrival
                    // order.
                    engine().model.process_times[1] = {10, 30, 60};
                    put(queue0(), token(1, 0, 0, 25, 2), 1000);  // 0 + 1 * 60
                    LotToken late = token(2, 0, 0, 25, 0);
                    // The start minute is read from the token, not from the lot record, so it has
                    // to be set before the token is put into the list.
                    late.start_time = 40;  // 40 + 1 * 10
                    put(queue0(), late, 1000);
                    add_lot(3).flow_factor = 2.0f;
                    put(queue0(), token(3, 0, 0, 25, 1), 1000);  // 0 + 2 * 30
                  },
                  {2, 1, 3}},
        OrderCase{"CriticalRatio",
                  1,
                  [] {
                    // (due - 1000) / ((10 - step) / 10 * ff * raw + 1)
                    for (const auto &[lot, due] : std::vector<std::pair<int, int>>{
                             {1, 1200}, {2, 1100}, {3, 1000}, {4, 950}}) {
                      // Step 5 of 10 leaves half the raw time: 0.5 * 198 + 1 = 100. The ratios for
                      // lots 1 to 4 are then 2, 1, 0 and -0.5, and a lot past its due date sorts
                      // first.
                      LotRecord &r = add_lot(lot, 0, due);
                      r.step_count = 10;
                      r.raw_process_time = 198;
                      put(queue0(), token(lot, 0, 0, 25, 5), 1000);  // denominator 100
                    }
                  },
                  {4, 3, 2, 1}}),
    [](const auto &info) { return std::string(info.param.name); });

// Short lists take each arrival into the order they stand in; after every
// arrival the list must be what sorting it whole gives: a stable sort by key
// of the list before plus the new lot, then, under SPT, the lots past the
// waiting limit first. Lots leave from the front and the middle in between,
// and some arrive having waited already (handed back), as in a tool set.
class ArrivalOrderTest : public tavrin_test::FreshEngineTest,
                         public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(ArrivalOrderTest, EachArrivalGivesTheWholeSortsOrder) {
  const std::int32_t rule = GetParam();
  build_fab({UnitToolset().rule(rule).recipe(0, 30).recipe(1, 10).recipe(2, 20)});
  std::mt19937 random(7);
  // Entries stay for lots that have left. The comparisons below look up lots from earlier rounds,
  // so each key must remain as it was on arrival.
  std::map<std::int32_t, std::pair<double, std::int32_t>> keys;  // lot: key, entered
  for (std::int32_t lot = 1; lot <= 2000; ++lot) {
    sim_time = lot * 3;
    const auto recipe = static_cast<std::int32_t>(random() % 3);
    const auto due = static_cast<std::int32_t>(random() % 5) * 100;  // ties are common
    // About one lot in eight arrives with up to 1000 minutes of waiting behind it, which is past
    // the 720-minute limit once the clock allows it; the lower bound of 0 matters only in the
    // early rounds.
    const std::int32_t entered = random() % 8 == 0 ? std::max(0, sim_time - 1000) : sim_time;
    add_lot(lot, 0, due);
    // The array repeats the process times given to build_fab above, in recipe order; change both
    // together or the reference order no longer matches the rule.
    keys[lot] = {rule == 4 ? due : std::array{30, 10, 20}[static_cast<std::size_t>(recipe)],
                 entered};
    PrioList &list = queue0().prio_lists[0];
    // The expected order must be copied before the new lot is put in, because `list` refers to the
    // live list that order_list rearranges.
    std::vector<std::int32_t> expected = lots_of(list);
    expected.push_back(lot);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](std::int32_t a, std::int32_t b) { return keys[a].first < keys[b].first; });
    // This has to follow the sort: a stable partition keeps the key order within both groups, so
    // long waiters come first and are still sorted among themselves. The wait limit is exclusive
    // here too, as in the table above.
    if (rule == 2)
      std::stable_partition(expected.begin(), expected.end(),
                            [&](std::int32_t l) { return keys[l].second < sim_time - 720; });
    // The list is ordered after each single arrival, so the next round starts from an ordered list
    // plus one lot at its end.
    put(queue0(), token(lot, recipe), entered);
    queue0().order_list(0);
    ASSERT_EQ(lots_of(list), expected) << "after lot " << lot;
    // Lots leave from the front, and now and then from the middle, keeping the
    // list short.
    while (list.size() > 20 || (!list.empty() && random() % 3 == 0))
      list_release(list,
                   random() % 4 == 0 ? std::next(list.begin(), list.size() / 2) : list.begin());
  }
}

// The name function calls any rule other than 4 "Sptf". A further rule needs a branch of its own,
// since test names within a suite must be unique.
INSTANTIATE_TEST_SUITE_P(Rules, ArrivalOrderTest, ::testing::Values(4, 2),
                         [](const auto &info) { return info.param == 4 ? "Edd" : "Sptf"; });

// Lists long enough to be followed lot by lot, emptied and grown again: each
// dispatch takes the lot a whole sort would put first (the earliest due minute,
// ties in arrival order; under the critical ratio all lots share one
// denominator, so it orders them as their due minutes do). A list that is
// followed, or no longer followed, and not known as such shows here.
class FollowedListTest : public tavrin_test::FreshEngineTest,
                         public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(FollowedListTest, DispatchesInRuleOrderWhileTheListGrowsAndEmpties) {
  build_fab({UnitToolset(1).rule(GetParam())});
  ToolsetQueue &q = queue0();
  std::mt19937 random(11);
  std::map<std::int32_t, std::int32_t> due_of;
  std::vector<std::int32_t> waiting;  // in arrival order
  std::int32_t lot = 0;
  const auto dispatch_one = [&] {
    sim_time += 2 - (sim_time & 1);
    q.work();
    const auto first = std::min_element(waiting.begin(), waiting.end(),
                                        [&](auto a, auto b) { return due_of[a] < due_of[b]; });
    ASSERT_EQ(q.dispatch_box[0].lot, *first) << "lot " << lot << " at " << sim_time;
    waiting.erase(first);
  };
  sim_time = 1000;
  for (int round = 0; round < 3; ++round) {
    for (int arrival = 0; arrival < 150; ++arrival) {
      ++lot;
      due_of[lot] = 5000 + static_cast<std::int32_t>(random() % 40) * 10;  // ties are common
      LotRecord &record = add_lot(lot, 0, due_of[lot]);
      record.step_count = 10;
      record.raw_process_time = 198;
      put(q, token(lot, 0, 0, 25, 5), sim_time);
      q.order_list(0);
      waiting.push_back(lot);
      if (arrival % 3 == 2) dispatch_one();
      if (HasFatalFailure()) return;
    }
    while (!waiting.empty()) {
      dispatch_one();
      if (HasFatalFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, FollowedListTest, ::testing::Values(4, 1),
                         [](const auto &info) { return info.param == 4 ? "Edd" : "Cr"; });

// Sorting has a lasting effect beyond the list: the process time used as key is left in the lot
// record.
TEST_F(OrderingSideEffects, ProcessTimeRulesWriteTheLotsProcessTime) {
  build_fab({UnitToolset().rule(2).recipe(0, 30).recipe(1, 10)});
  put(queue0(), token(1, 0));
  put(queue0(), token(2, 1));
  queue0().order_list(0);
  EXPECT_EQ(engine().lots.lot_map[1].proc_time, 30);
  EXPECT_EQ(engine().lots.lot_map[2].proc_time, 10);
}

// --- Plain dispatch ---------------------------------------------------------

TEST_F(PlainDispatch, ServesPriorityOneThenTwoThenZeroAtMostTwoPerPass) {
  // Three machines are free, yet one pass hands out two lots, so the third box stays empty and the
  // normal-priority lot waits. Both dispatched lots entered at minute 0 and leave at minute 6,
  // which gives a wait sum of 2 * 6 = 12.
  build_fab({UnitToolset(3)});
  sim_time = 6;
  put(queue0(), token(10, 0, 0));  // X
  put(queue0(), token(20, 0, 2));  // Y
  put(queue0(), token(30, 0, 1));  // Z
  queue0().work();
  EXPECT_EQ(queue0().dispatch_box[0].lot, 30);
  EXPECT_EQ(queue0().dispatch_box[1].lot, 20);
  EXPECT_EQ(queue0().dispatch_box[2].lot, 0);
  EXPECT_EQ(lots_of(queue0().prio_lists[0]), std::vector<std::int32_t>{10});
  EXPECT_EQ(queue0().buffer_length, 1);
  EXPECT_EQ(queue0().wait_sum, 12);
  EXPECT_EQ(engine().loop.transfers.dispatch.size(), 2u);
}

TEST_F(PlainDispatch, NothingInOddMinutesAndOneLotWhenTheLastMachineIsTheFirstFree) {
  build_fab({UnitToolset(2)});
  queue0().set_free(0, false);
  put(queue0(), token(1));
  put(queue0(), token(2));
  sim_time = 7;
  queue0().work();
  EXPECT_EQ(queue0().buffer_length, 2);
  sim_time = 8;
  queue0().work();
  EXPECT_EQ(queue0().dispatch_box[1].lot, 1);
  EXPECT_EQ(queue0().buffer_length, 1);
}

TEST_F(PlainDispatch, ReadsOnlyMachinesInServiceAndSendsASecondLotOnlyToAnAvailableOne) {
  build_fab({UnitToolset(4)});
  ToolsetQueue &q = queue0();
  q.set_free(0, false);
  q.set_down(2, true);    // free but down: not available for a second lot
  q.params.machines = 3;  // machine 3 is free but out of service
  for (std::int32_t lot = 1; lot <= 3; ++lot) put(q, token(lot));
  sim_time = 8;
  q.work();
  EXPECT_EQ(q.dispatch_box[1].lot, 1);
  EXPECT_EQ(q.dispatch_box[2].lot, 0);
  EXPECT_EQ(q.dispatch_box[3].lot, 0);
  EXPECT_EQ(q.buffer_length, 2);
  // Back in service, machine 3 is available beside machine 1: two lots go.
  q.dispatch_box = {};
  q.params.machines = 4;
  sim_time = 10;
  q.work();
  EXPECT_EQ(q.dispatch_box[1].lot, 2);
  EXPECT_EQ(q.dispatch_box[2].lot, 3);  // the lowest free machine after the first, down or not
  EXPECT_EQ(q.buffer_length, 0);
}

// The host may write any machine count: the machines in service are the slots
// below it, all of them for a count above the slots, none for one below 1.
TEST_F(PlainDispatch, MachinesInServiceAreTheSlotsBelowAnyCount) {
  build_fab({UnitToolset(2)});
  ToolsetQueue &q = queue0();
  for (std::int32_t m = 0; m < kMachineSlots; ++m) q.set_free(m, true);
  for (const std::int32_t count : {INT32_MIN, -1, 0, 1, 2, kMachineSlots - 1, kMachineSlots,
                                   kMachineSlots + 1, 63, 64, 65, INT32_MAX}) {
    SCOPED_TRACE(count);
    q.params.machines = count;
    const std::int32_t in_service = std::clamp(count, 0, kMachineSlots);
    EXPECT_EQ(q.lowest_free_machine(), in_service > 0 ? 0 : -1);
    EXPECT_EQ(q.lowest_free_machine(in_service - 1), in_service - 1);
    EXPECT_EQ(q.lowest_free_machine(in_service), -1);
    EXPECT_EQ(q.two_machines_available(), in_service >= 2);
  }
}

// Each minute counts the buffer as the work of that minute (or the last one
// before it) left it, though it is added up only when the buffer changes next
// or the call ends.
TEST_F(PlainDispatch, OccupancyCountsEachMinuteWithTheBufferItsWorkLeft) {
  build_fab({UnitToolset(1)});
  engine().config.buffer_limit_toolset = -1;  // no lot start cap reads this buffer
  engine().loop.call_end = 1000;
  ToolsetQueue &q = queue0();
  q.set_free(0, false);
  put(q, token(1));
  put(q, token(2));
  sim_time = 10;
  q.work();  // minutes 1 to 9 with two lots; nothing dispatched
  EXPECT_EQ(q.occupancy_sum, 18);
  sim_time = 15;
  add_lot(3);
  ASSERT_TRUE(q.take_arrival_in_transfer(token(3)));  // minutes 10 to 14 with two
  EXPECT_EQ(q.occupancy_sum, 28);
  EXPECT_EQ(q.buffer_length, 3);
  q.set_free(0, true);
  sim_time = 20;
  q.work();  // minutes 15 to 19 with three, then one lot leaves
  EXPECT_EQ(q.occupancy_sum, 43);
  EXPECT_EQ(q.buffer_length, 2);
  q.account_occupancy(24);  // the end of a call: minutes 20 to 24 with two
  EXPECT_EQ(q.occupancy_sum, 53);
}

// Only the minutes after -use count, whichever path counts them first.
TEST_F(PlainDispatch, OccupancyLeavesOutTheMinutesBeforeTheMeasurement) {
  engine().config.use_start = 12;
  build_fab({UnitToolset(1)});
  engine().config.buffer_limit_toolset = -1;
  engine().loop.call_end = 1000;
  ToolsetQueue &q = queue0();
  q.set_free(0, false);
  put(q, token(1));
  sim_time = 10;
  q.work();
  add_lot(2);
  sim_time = 11;
  ASSERT_TRUE(q.take_arrival_in_transfer(token(2)));
  EXPECT_EQ(q.occupancy_sum, 0);
  sim_time = 20;
  q.work();  // minutes 13 to 19 with two lots
  EXPECT_EQ(q.occupancy_sum, 14);
  q.account_occupancy(24);
  EXPECT_EQ(q.occupancy_sum, 24);
}

// A customer dispatcher runs code of its own in the visit: a machine it puts
// in service there may have a return waiting, which the next minute takes.
TEST_F(PlainDispatch, AReturnOfAMachineTheDispatcherAddedIsTakenTheNextMinute) {
  struct Widening : DispatcherIf {
    bool ToolsetsLoaded(ToolsetRows &, int &, int &) override { return true; }
    bool DataLoaded(int &, int &) override { return true; }
    bool SetQueue(PrioList &, int &, int &) override { return true; }
    int Dispatch(int &, int &, int &, int &, PrioList &, LotMap &) override {
      queue0().params.machines = 2;
      return 1;
    }
    int RunsheetLoaded(RunSheetTable &, ProcessIndex &, ProcessTimes &) override { return 0; }
    bool SetTime(int &) override { return true; }
    bool Reserved() override { return true; }
    const char *MessageText() override { return ""; }
  } widening;
  UnitToolset row(1);
  row.queue.customer_rule = true;
  build_fab({row});
  engine().plugin.dispatcher = &widening;
  ToolsetQueue &q = queue0();
  q.set_free(0, true);
  put(q, token(1));
  sim_time = 20;
  add_lot(2);
  EXPECT_FALSE(q.take_return_in_transfer(1, token(2)));  // machine 1 is not in service
  q.work();
  EXPECT_EQ(q.dispatch_box[0].lot, 1);
  EXPECT_EQ(q.next_work_minute(), 21);
  engine().plugin.dispatcher = nullptr;
}

// --- Batches -----------------------------------------------------------------

TEST_F(BatchFormation, SixLotsOfOneRecipeGiveABatchOfFour) {
  // The batch travels as one token whose lot number is the negated member count, while the members
  // move to the machine's batch list. Lots 1 to 4 fill the maximum of 4; their wafers add up to
  // 90. Lots 5 and 6 stay behind, and the recipe count drops from 6 to 2.
  build_fab({UnitToolset().batches(3, 4).recipe(4, 60)});
  sim_time = 10;
  for (int lot = 1; lot <= 6; ++lot) put(queue0(), token(lot, 4, 0, 20 + lot));
  queue0().work();
  const LotToken &batch = queue0().dispatch_box[0];
  EXPECT_EQ(batch.lot, -4);
  EXPECT_EQ(batch.process, 4);
  EXPECT_EQ(batch.recipe, 4);
  EXPECT_EQ(batch.prio, 0);
  EXPECT_EQ(batch.wafers, 21 + 22 + 23 + 24);
  EXPECT_EQ(batch.start_time, 10);
  EXPECT_EQ(lots_of(queue0().batch_list[0]), (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(queue0().buffer_length, 2);
  EXPECT_EQ(queue0().recipe_count[4], 2);
}

// At minute 720 lot 1 has waited exactly 720 minutes, which is not yet too long. The next try is
// minute 722 because dispatch skips odd minutes. One overdue lot is enough: lot 2, which has
// waited 622 minutes, goes along in a batch below the minimum of 3.
TEST_F(BatchFormation, TooFewLotsWaitUntilOneHasWaitedTooLong) {
  engine().config.batch_wait = 720;
  build_fab({UnitToolset().batches(3, 4)});
  put(queue0(), token(1, 4), 0);
  put(queue0(), token(2, 4), 100);
  sim_time = 720;
  queue0().work();
  EXPECT_EQ(queue0().dispatch_box[0].lot, 0);
  sim_time = 722;
  queue0().work();
  EXPECT_EQ(queue0().dispatch_box[0].lot, -2);
  EXPECT_EQ(queue0().buffer_length, 0);
}

// Recipe 5 has the two lots a batch needs, but the priority lot still goes first. It keeps its own
// lot number, and the batch list stays empty, which tells a single lot from a batch.
TEST_F(BatchFormation, APriorityOneLotAloneInItsRecipeIsProcessedAlone) {
  build_fab({UnitToolset().batches(2, 4)});
  put(queue0(), token(1, 3, 1));
  put(queue0(), token(2, 5, 0));
  put(queue0(), token(3, 5, 0));
  queue0().work();
  EXPECT_EQ(queue0().dispatch_box[0].lot, 1);
  EXPECT_TRUE(queue0().batch_list[0].empty());
}

// Members are collected by priority 1, then 2, then 0, not by arrival, hence 3, 2, 1. The batch
// takes priority 1 from its leading lot.
TEST_F(BatchFormation, APriorityOneLotCollectsItsRecipeFromAllLists) {
  build_fab({UnitToolset().batches(2, 4)});
  put(queue0(), token(1, 3, 0));
  put(queue0(), token(2, 3, 2));
  put(queue0(), token(3, 3, 1));
  queue0().work();
  EXPECT_EQ(queue0().dispatch_box[0].lot, -3);
  EXPECT_EQ(queue0().dispatch_box[0].prio, 1);
  EXPECT_EQ(lots_of(queue0().batch_list[0]), (std::vector<std::int32_t>{3, 2, 1}));
}

// Lot 1 brings 25 wafers. Lot 2 would make 55, above the limit of 50, so it is passed over; the
// search goes on and lot 3 fills the batch to exactly 50.
TEST_F(BatchFormation, WaferBatchesStayWithinTheWaferLimit) {
  UnitToolset toolset;
  toolset.batches(1001, 1050);
  toolset.queue.wafer_batching = true;
  toolset.queue.max_wafers = 50;
  build_fab({toolset});
  put(queue0(), token(1, 0, 1, 25));
  put(queue0(), token(2, 0, 0, 30));
  put(queue0(), token(3, 0, 0, 25));
  queue0().work();
  EXPECT_EQ(queue0().dispatch_box[0].lot, -2);
  EXPECT_EQ(queue0().dispatch_box[0].wafers, 50);
  EXPECT_EQ(lots_of(queue0().batch_list[0]), (std::vector<std::int32_t>{1, 3}));
}

// --- Setup-aware choice --------------------------------------------------------

class StepperChoice : public tavrin_test::FreshEngineTest {
 protected:
  void SetUp() override {
    FreshEngineTest::SetUp();
    build_fab({UnitToolset(3).setup(21, 5, 50)});
    MachineGroup &g = *engine().fab.machine_groups[0];
    const std::int32_t steps[3] = {9, 2, 4}, products[3] = {1, 5, 5};
    for (int m = 0; m < 3; ++m) {
      g.slots[m].last_step = steps[m];
      g.slots[m].last_product = products[m];
    }
  }
};

TEST_F(StepperChoice, ASingleLotPicksTheMachineThatSuitsIt) {
  struct Row {
    std::int32_t step, product, machine;
  };
  // Step 4 with product 5 matches machine 2 in both. Step 7 with product 5 matches no machine's
  // step, so the product alone leads to machine 1. Step 4 with product 9 goes to machine 0: the
  // step without the product does not win machine 2.
  for (const Row row : {Row{4, 5, 2}, Row{7, 5, 1}, Row{4, 9, 0}}) {
    // The product is taken from the lot record, as the token carries only the step; the record is
    // therefore renewed for each row.
    add_lot(1, row.product);
    put(queue0(), token(1, 0, 0, 25, row.step));
    // No machine empties the boxes in this test, so the lot of the previous row would still be
    // lying there.
    queue0().dispatch_box = {};
    queue0().work();
    EXPECT_EQ(queue0().dispatch_box[static_cast<std::size_t>(row.machine)].lot, 1)
        << "step " << row.step << " product " << row.product;
  }
}

TEST_F(StepperChoice, SeveralLotsLetTheLowestFreeMachinePick) {
  queue0().set_free(0, false);  // machine 1 (step 2, product 5) chooses
  add_lot(1, 5);
  add_lot(2, 5);
  add_lot(3, 5);
  put(queue0(), token(1, 0, 0, 25, 7));
  put(queue0(), token(2, 0, 0, 25, 2));
  put(queue0(), token(3, 0, 0, 25, 2));
  queue0().work();
  EXPECT_EQ(queue0().dispatch_box[1].lot, 2);
  EXPECT_EQ(lots_of(queue0().prio_lists[0]), (std::vector<std::int32_t>{1, 3}));
}

TEST_F(ImplanterChoice, TheMachinePicksALotOfItsRecipeGroup) {
  build_fab({UnitToolset(2).setup(22, 5, 50)});
  engine().fab.machine_groups[0]->slots[0].last_recipe = 7;
  put(queue0(), token(1, 1));
  put(queue0(), token(2, 8));
  queue0().work();
  EXPECT_EQ(queue0().dispatch_box[0].lot, 2);
  EXPECT_EQ(queue0().buffer_length, 1);
}

// --- Departures and rework ------------------------------------------------------

// Hands a finished lot back to the tool set as the transfer does.
void hand_back(ToolsetQueue &q, std::int32_t m, const LotToken &t) {
  // A hand-over has two parts, the token in the machine's box and the machine's bit in the pending
  // mask. The one is widened to 64 bits before the shift so that machines from 32 up get their
  // bit; m must lie in 0 to 63.
  q.return_box[static_cast<std::size_t>(m)] = t;
  q.returns_pending |= std::uint64_t{1} << m;
}

TEST_F(Departures, TransportTimeFromTheRowOrTheMatrix) {
  UnitToolset fixed, matrix;
  fixed.queue.unl_d = 12;
  matrix.queue.unl_d = -1;
  build_fab({fixed, matrix});
  engine().model.transport_matrix = {{5, 7}, {9, 5}};
  add_run_sheet(1, {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}});
  sim_time = 101;
  hand_back(*engine().fab.toolset_queues[0], 0, token(1, 0, 0, 25, 1));
  engine().fab.toolset_queues[0]->work();
  hand_back(*engine().fab.toolset_queues[1], 0, token(2, 0, 0, 25, 2));  // next step at tool set 0
  engine().fab.toolset_queues[1]->work();
  hand_back(*engine().fab.toolset_queues[1], 0, token(3, 0, 0, 25, 3));  // next step: end marker
  engine().fab.toolset_queues[1]->work();
  EXPECT_EQ(engine().fab.toolset_queues[0]->departures().front().ready_time, 113);
  EXPECT_EQ(engine().fab.toolset_queues[1]->departures().front().ready_time, 110);
  EXPECT_EQ(engine().fab.toolset_queues[1]->departures().back().ready_time, 106);
}

// Whether the transport needs operators is read at departure as the last
// set_up() of the tool set left it.
TEST_F(Departures, TransportOperatorsAsTheLastSetUpLeftThem) {
  UnitToolset toolset;
  toolset.queue.unl_d = 4;
  toolset.queue.operators[kOpTransport].required = true;
  build_fab({toolset});
  add_run_sheet(1, {{0, 0, 0}, {0, 0, 0}});
  LotRecord &record = add_lot(1);
  sim_time = 10;
  hand_back(queue0(), 0, token(1, 0, 0, 25, 1));
  queue0().work();
  EXPECT_EQ(record.unload_time, 4);

  toolset.queue.operators[kOpTransport].required = false;
  queue0().set_up(toolset.queue, 5);
  record.unload_time = 0;
  sim_time = 12;
  hand_back(queue0(), 0, token(1, 0, 0, 25, 1));
  queue0().work();
  EXPECT_EQ(record.unload_time, 0);
  ASSERT_EQ(queue0().departures().size(), 2u);

  toolset.queue.operators[kOpTransport].required = true;
  queue0().set_up(toolset.queue, 5);
  sim_time = 14;
  hand_back(queue0(), 0, token(1, 0, 0, 25, 1));
  queue0().work();
  EXPECT_EQ(record.unload_time, 4);
}

TEST_F(Departures, OneLotPerMinuteAndOnlyWhenTheFirstIsReady) {
  UnitToolset from, to;
  from.queue.unl_d = -1;
  build_fab({from, to});
  engine().model.transport_matrix = {{3, 9}, {3, 3}};
  add_run_sheet(1, {{0, 0, 0}, {1, 0, 0}});
  add_run_sheet(2, {{0, 0, 0}, {0, 0, 0}});
  sim_time = 11;
  hand_back(queue0(), 0, token(1, 0, 0, 25, 1));  // 9 minutes to tool set 1: ready at 20
  queue0().work();
  sim_time = 12;
  hand_back(queue0(), 0, token(2, 0, 0, 25, 1, 2));  // 3 minutes to tool set 0: ready at 15
  queue0().work();
  EXPECT_EQ(queue0().next_departure_minute(13), 20);  // the first waits longer
  for (sim_time = 13; sim_time < 20; ++sim_time) queue0().work();
  EXPECT_EQ(queue0().processed, 0);
  queue0().work();  // minute 20: the first leaves
  EXPECT_EQ(queue0().departure_box.lot, 1);
  ++sim_time;
  queue0().work();
  EXPECT_EQ(queue0().departure_box.lot, 2);
  EXPECT_EQ(queue0().processed, 2);
}

TEST_F(Departures, BatchMembersAdvanceAndLeaveInTheirOrder) {
  UnitToolset toolset;
  toolset.queue.unl_d = 1;
  build_fab({toolset.batches(2, 3)});
  add_run_sheet(1, {{0, 0, 0}, {0, 0, 0}});
  list_push_back(queue0().batch_list[0], token(7));
  list_push_back(queue0().batch_list[0], token(8));
  sim_time = 4;
  hand_back(queue0(), 0, LotToken{3, 0, -2, 2, 0, 0, 0, 50});
  queue0().work();
  EXPECT_TRUE(queue0().batch_list[0].empty());
  ASSERT_EQ(queue0().departures().size(), 2u);
  EXPECT_EQ(queue0().departures().front().step, 1);
  sim_time = 5;
  queue0().work();
  EXPECT_EQ(queue0().departure_box.lot, 7);
}

// The first four members after the name set up the case; the last five are the values expected in
// the departure box and in the tool set's counters.
struct ReworkCase {
  const char *name;
  std::int32_t rework;  // value of the completed step
  bool sub_sheet_loaded;
  bool already_in_sub_sheet;
  std::int32_t process, step, wafers, reworks, sendahead;
};

void PrintTo(const ReworkCase &c, std::ostream *out) {
  *out << c.name;
}

class ReworkTest : public tavrin_test::FreshEngineTest,
                   public ::testing::WithParamInterface<ReworkCase> {};

TEST_P(ReworkTest, DecidesAtDeparture) {
  const ReworkCase &c = GetParam();
  UnitToolset a, b;
  build_fab({a, b});
  add_run_sheet(7, {{1, 0, 0}, {1, 0, c.rework}, {0, 0, 0}});
  // The sub-sheet's own step carries the same rework value, so a lot already inside it is judged
  // again when it completes that step.
  if (c.sub_sheet_loaded) add_run_sheet(7001, {{0, 0, c.rework}}, kSubRunSheetEnd);
  LotToken lot = token(5, 2, 0, 25, 2, 7);
  // Puts the lot where an earlier rework would have left it: the record remembers sheet 7, step 2
  // as the place to return to, and the token has just completed step 0 of the sub-sheet.
  if (c.already_in_sub_sheet) {
    LotRecord &r = add_lot(5);
    r.rw_lot = 5;
    r.rw_proc = 7;
    r.rw_step = 2;
    lot.process = 7001;
    lot.step = 1;
  }
  ToolsetQueue &q = *engine().fab.toolset_queues[1];
  sim_time = 50;
  hand_back(q, 0, lot);
  // The lot is taken from the return box and released without the clock moving, so the tool set's
  // transport time must not hold it beyond minute 50.
  q.work();
  q.work();
  EXPECT_EQ(q.departure_box.process, c.process);
  EXPECT_EQ(q.departure_box.step, c.step);
  EXPECT_EQ(q.departure_box.wafers, c.wafers);
  EXPECT_EQ(q.reworks, c.reworks);
  EXPECT_EQ(q.sendahead_wafers, c.sendahead);
  // Checked only when the lot newly enters the sub-sheet. The record keeps the place to return to
  // and the full 25 wafers, even in the send-ahead case, where the departing token carries just 3.
  if (c.process == 7001 && !c.already_in_sub_sheet) {
    const LotRecord &r = engine().lots.lot_map[5];
    EXPECT_EQ(r.rw_lot, 5);
    EXPECT_EQ(r.rw_proc, 7);
    EXPECT_EQ(r.rw_step, 2);
    EXPECT_EQ(r.rw_recipe, 2);
    EXPECT_EQ(r.rw_wafers, 25);
  }
}

// 100 sends the whole lot and counts one rework; 103 sends 3 wafers and counts those instead.
// Without a loaded sub-sheet the lot simply goes on to step 2 of sheet 7, and no counter moves.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReworkTest,
    ::testing::Values(ReworkCase{"NoReworkValue", 0, true, false, 7, 2, 25, 0, 0},
                      ReworkCase{"AlwaysReworked", 100, true, false, 7001, 0, 25, 1, 0},
                      ReworkCase{"SendAheadThreeWafers", 103, true, false, 7001, 0, 3, 0, 3},
                      ReworkCase{"MissingSubSheetSkipsIt", 100, false, false, 7, 2, 25, 0, 0},
                      ReworkCase{"RestartsInsideTheSubSheet", 100, true, true, 7001, 0, 25, 1, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// A departure reads its step's rework value through the run sheet shortcut,
// whose slots processes 64 apart share: each lot must get its own sheet's
// value whichever of the two the slot holds.
TEST_F(Departures, ReworkValueOfTheLotsOwnSheetWhicheverProcessTheShortcutHolds) {
  UnitToolset a, b;
  build_fab({a, b});
  add_run_sheet(7, {{1, 0, 0}, {1, 0, 100}, {0, 0, 0}});
  add_run_sheet(7 + 64, {{1, 0, 0}, {1, 0, 0}, {0, 0, 0}});
  add_run_sheet(7001, {{0, 0, 100}}, kSubRunSheetEnd);
  ToolsetQueue &q = *engine().fab.toolset_queues[1];
  sim_time = 50;
  run_sheet_step(7 + 64, 0);  // the slot holds the other process
  hand_back(q, 0, token(5, 2, 0, 25, 2, 7));
  q.work();
  q.work();
  EXPECT_EQ(q.departure_box.lot, 5);
  EXPECT_EQ(q.departure_box.process, 7001);
  EXPECT_EQ(q.reworks, 1);

  sim_time = 52;
  run_sheet_step(7, 0);  // the slot holds the reworked process
  hand_back(q, 0, token(6, 2, 0, 25, 2, 7 + 64));
  q.work();
  q.work();
  EXPECT_EQ(q.departure_box.lot, 6);
  EXPECT_EQ(q.departure_box.process, 7 + 64);
  EXPECT_EQ(q.departure_box.step, 2);
  EXPECT_EQ(q.reworks, 1);
}

}  // namespace
}  // namespace core_test
