// The machine side on hand-built records: processing times, setups, delays,
// base times, maintenance and breakdowns, minute by minute.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "api/fab_commands.h"
#include "unit_fab.h"

namespace core_test {
namespace {

using namespace tavrin;

// Each suite starts from a fresh engine.
using Breakdown = tavrin_test::FreshEngineTest;
using MachineStep = tavrin_test::FreshEngineTest;
using Maintenance = tavrin_test::FreshEngineTest;
using ProcessDuration = tavrin_test::FreshEngineTest;
using MachineSetup = tavrin_test::FreshEngineTest;
namespace ms = machine_state;

// Looked up afresh on each call, so it follows the machine group when a test builds the fab again.
MachineGroup &group0() {
  return *engine().fab.machine_groups[0];
}

void give(std::int32_t m, const LotToken &t) {
  group0().slots[static_cast<std::size_t>(m)].input_box = t;
  group0().inputs_pending |= std::uint64_t{1} << m;
}

// One minute of the machine side of tool set 0, then the transfer.
void minute(std::int32_t k) {
  // The clock is set by hand, so a test can begin at any minute and must pass each later one
  // itself.
  sim_time = k;
  for (std::int32_t m = 0; m < group0().params.machines; ++m) group0().step_machine(m);
  group0().group_work();
  apply_transfers();
}

TEST_F(MachineStep, ProcessesTenMinutesAndIsIdleTheMinuteAfter) {
  build_fab({UnitToolset().recipe(3, 10)});
  add_lot(1);
  give(0, token(1, 3));
  minute(20);
  EXPECT_EQ(group0().slots[0].state, ms::kProcessing);
  EXPECT_FALSE(group0().slots[0].idle_flag);
  for (int k = 21; k < 30; ++k) minute(k);
  EXPECT_EQ(group0().slots[0].state, ms::kProcessing);
  minute(30);
  EXPECT_EQ(group0().slots[0].state, ms::kFinished);
  EXPECT_EQ(group0().slots[0].finished_box().step, 1);
  EXPECT_EQ(group0().slots[0].busy_minutes, 10);
  EXPECT_EQ(group0().slots[0].recent_busy, 10);
  minute(31);  // idle again; the group work hands the lot back
  EXPECT_EQ(group0().slots[0].state, ms::kIdle);
  EXPECT_EQ(engine().fab.toolset_queues[0]->return_seen[0].lot, 1);
  EXPECT_FALSE(engine().fab.toolset_queues[0]->free[0]);
  minute(32);  // the idle work publishes the free flag
  EXPECT_TRUE(engine().fab.toolset_queues[0]->free[0]);
}

// The lot being worked on is the last token taken from the input box: after
// the lot has finished and gone, the same token seen again in the box is not
// taken a second time, while the lot's next token is. So each finished token
// differs from the one before, and the transfer hands each back once without
// comparing them.
TEST_F(MachineStep, AnIdleMachineTakesOnlyATokenItHasNotTakenBefore) {
  build_fab({UnitToolset().recipe(3, 10)});
  add_lot(1);
  const LotToken first = token(1, 3);
  give(0, first);
  for (int k = 20; k <= 33; ++k) minute(k);
  ASSERT_EQ(group0().slots[0].state, ms::kIdle);
  EXPECT_EQ(group0().slots[0].work, first);  // finishing hands on a copy
  give(0, first);
  minute(34);
  EXPECT_EQ(group0().slots[0].state, ms::kIdle);
  LotToken next = first;
  ++next.step;
  give(0, next);
  minute(35);
  EXPECT_EQ(group0().slots[0].state, ms::kProcessing);
  EXPECT_EQ(group0().slots[0].work, next);
  for (int k = 36; k <= 47; ++k) minute(k);
  const ToolsetQueue::Departures returns = engine().fab.toolset_queues[0]->departures();
  ASSERT_EQ(returns.size(), 2u);
  EXPECT_EQ(returns.front().step, 1);
  EXPECT_EQ(returns.back().step, 2);
}

// The finished token shares the input box: it is handed on before the machine
// is free again, and the next lot dispatched into the box leaves the return
// as it was, with and without a base time.
TEST_F(MachineStep, TheFinishedTokenIsHandedOnBeforeTheNextLotFillsTheBox) {
  for (const std::int32_t base_time : {0, 3}) {
    SCOPED_TRACE(base_time);
    tavrin_test::fresh_engine();
    UnitToolset toolset;
    toolset.machine.base_time = base_time;
    build_fab({toolset.recipe(0, 10)});
    add_lot(1);
    add_lot(2);
    const ToolsetQueue &queue = *engine().fab.toolset_queues[0];
    const LotToken first = token(1, 0, 0, 25, 4);
    give(0, first);
    int k = 20;
    for (; group0().slots[0].state != ms::kIdle || k < 33 + base_time; ++k) minute(k);
    give(0, token(2));
    for (const int end = k + 2; k < end; ++k) minute(k);
    EXPECT_EQ(group0().slots[0].state, ms::kProcessing);
    LotToken returned = first;
    ++returned.step;
    returned.ready_time = base_time > 0 ? 31 + base_time : 0;  // held from minute 31
    EXPECT_EQ(queue.return_seen[0], returned);
    EXPECT_EQ(group0().slots[0].work.lot, 2);
    for (const int end = k + 10 + base_time; k < end; ++k) minute(k);
    EXPECT_EQ(queue.return_seen[0].lot, 2);
  }
}

// A group finds its due machines four at a time: six machines span two lanes
// of wakes, and a machine past the count in service is neither stepped nor
// waited for.
TEST_F(MachineStep, AGroupStepsItsDueMachinesAndWakesForTheEarliestOfTheOthers) {
  build_fab({UnitToolset(6).recipe(0, 10).recipe(1, 30)});
  MachineGroup &group = group0();
  sim_time = 20;
  give(5, token(1, 1));
  group.step_machines();  // every machine's first step; machine 5 works until 50
  EXPECT_EQ(group.slots[5].state, ms::kProcessing);
  EXPECT_EQ(group.next_work_minute(), 50);
  sim_time = 21;
  give(1, token(2, 0));
  group.step_machines();  // new input alone: machine 1 works until 31
  EXPECT_EQ(group.next_work_minute(), 31);
  sim_time = 31;
  group.step_machines();
  EXPECT_EQ(group.slots[1].state, ms::kFinished);
  EXPECT_EQ(group.slots[5].state, ms::kProcessing);
  EXPECT_EQ(group.next_work_minute(), 33);  // machine 1 becomes idle
  // The host changes the count between calls; a call's start takes it.
  group.params.machines = 5;
  sim_time = 33;
  group.wake_all();
  group.step_machines();
  EXPECT_EQ(group.slots[1].state, ms::kIdle);
  EXPECT_EQ(group.next_work_minute(), INT32_MAX);  // machine 5 is out of service
  group.params.machines = 6;
  sim_time = 50;
  group.wake_all();
  group.step_machines();
  EXPECT_EQ(group.slots[5].state, ms::kFinished);
}

TEST_F(MachineStep, DelaysBeforeAndAfterProcessing) {
  UnitToolset toolset;
  toolset.machine.pre_delay = 3;
  toolset.machine.post_delay = 4;
  build_fab({toolset.recipe(0, 10)});
  give(0, token(1));
  minute(100);
  EXPECT_EQ(group0().slots[0].state, ms::kPreDelay);
  for (int k = 101; k <= 103; ++k) minute(k);
  EXPECT_EQ(group0().slots[0].state, ms::kProcessing);
  for (int k = 104; k <= 113; ++k) minute(k);
  EXPECT_EQ(group0().slots[0].state, ms::kPostDelay);
  for (int k = 114; k <= 117; ++k) minute(k);
  EXPECT_EQ(group0().slots[0].state, ms::kFinished);
  EXPECT_EQ(group0().slots[0].busy_minutes, 17);
}

// A new interval zeroes the recent busy minutes of exactly the machines that
// were busy in the last one, however often it starts; the others stay at 0.
TEST_F(MachineStep, ANewIntervalZeroesTheRecentBusyMinutesOfTheBusyMachines) {
  build_fab({UnitToolset(3).recipe(0, 10).recipe(1, 4)});
  const auto recent = [] {
    std::vector<std::int32_t> busy;
    for (std::int32_t m = 0; m < 3; ++m) busy.push_back(group0().slots[m].recent_busy);
    return busy;
  };
  give(0, token(1, 0));
  give(2, token(2, 1));
  for (int k = 20; k <= 30; ++k) minute(k);
  EXPECT_EQ(recent(), (std::vector<std::int32_t>{10, 0, 4}));
  group0().clear_recent_busy();
  EXPECT_EQ(recent(), (std::vector<std::int32_t>{0, 0, 0}));
  group0().clear_recent_busy();  // nothing was busy since
  EXPECT_EQ(recent(), (std::vector<std::int32_t>{0, 0, 0}));
  for (int k = 31; k <= 40; ++k) minute(k);
  give(1, token(3, 1));
  give(2, token(4, 1));
  for (int k = 41; k <= 45; ++k) minute(k);
  EXPECT_EQ(recent(), (std::vector<std::int32_t>{0, 4, 4}));
  group0().clear_recent_busy();
  EXPECT_EQ(recent(), (std::vector<std::int32_t>{0, 0, 0}));
  // A machine busy before the count was lowered is cleared all the same.
  give(2, token(5, 1));
  for (int k = 46; k <= 52; ++k) minute(k);
  group0().params.machines = 2;
  group0().wake_all();
  EXPECT_EQ(recent(), (std::vector<std::int32_t>{0, 0, 4}));
  group0().clear_recent_busy();
  EXPECT_EQ(recent(), (std::vector<std::int32_t>{0, 0, 0}));
}

// The steps read copies of the setup, delay and base time parameters, which a
// call's start takes anew: what the host changed between calls holds from then.
TEST_F(MachineStep, ParametersChangedBetweenCallsHoldFromTheNextCall) {
  build_fab({UnitToolset().recipe(0, 10)});
  MachineGroup &group = group0();
  group.params.setup_kind = 1;
  group.params.setup_time1 = 2;
  group.params.pre_delay = 3;
  group.params.post_delay = 4;
  sim_time = 100;
  group.wake_all();
  give(0, token(1));
  const std::vector<std::pair<int, std::int32_t>> states = {
      {100, ms::kSetup},     {101, ms::kSetup},      {102, ms::kPreDelay},
      {104, ms::kPreDelay},  {105, ms::kProcessing}, {114, ms::kProcessing},
      {115, ms::kPostDelay}, {118, ms::kPostDelay},  {119, ms::kFinished}};
  int k = 100;
  for (const auto &[until, state] : states) {
    for (; k <= until; ++k) minute(k);
    EXPECT_EQ(group.slots[0].state, state) << "minute " << until;
  }
  EXPECT_EQ(group.slots[0].busy_minutes, 19);
}

TEST_F(MachineStep, BaseTimeFreesTheMachineAndHoldsTheLot) {
  UnitToolset toolset;
  toolset.machine.base_time = 30;
  toolset.machine.post_delay = 5;
  build_fab({toolset.recipe(0, 10)});
  give(0, token(1));
  for (int k = 10; k <= 20; ++k) minute(k);  // finished in minute 20, no post delay state
  EXPECT_EQ(group0().slots[0].state, ms::kFinished);
  minute(21);
  ASSERT_EQ(group0().cascade_heap[0].size(), 1u);
  EXPECT_EQ(group0().cascade_heap[0].front().ready_time, 21 + 30 + 5);
  for (int k = 22; k < 56; ++k) minute(k);
  EXPECT_EQ(engine().fab.toolset_queues[0]->return_seen[0].lot, 0);
  minute(56);
  EXPECT_EQ(engine().fab.toolset_queues[0]->return_seen[0].lot, 1);
  EXPECT_TRUE(group0().cascade_heap[0].empty());
}

// Whether the transfer hands a finished lot on at once is also a copy taken at
// a call's start: a base time set between calls holds the lots from then.
TEST_F(MachineStep, ABaseTimeSetBetweenCallsHoldsTheLotsFromTheNextCall) {
  build_fab({UnitToolset().recipe(0, 10)});
  MachineGroup &group = group0();
  EXPECT_TRUE(group.forwards_at_once());
  group.params.base_time = 30;
  sim_time = 100;
  group.wake_all();
  EXPECT_FALSE(group.forwards_at_once());
  give(0, token(1));
  for (int k = 100; k <= 111; ++k) minute(k);  // finished in minute 110
  ASSERT_EQ(group.cascade_heap[0].size(), 1u);
  EXPECT_EQ(group.cascade_heap[0].front().ready_time, 111 + 30);
  EXPECT_EQ(engine().fab.toolset_queues[0]->return_seen[0].lot, 0);
}

// Held lots wake their group when the first of them is ready, machine by
// machine, and not before.
TEST_F(MachineStep, AGroupWithABaseTimeWakesWhenItsEarliestHeldLotIsReady) {
  UnitToolset toolset(2);
  toolset.machine.base_time = 30;
  build_fab({toolset.recipe(0, 10)});
  MachineGroup &group = group0();
  const auto group_minute = [&group](std::int32_t k) {
    sim_time = k;
    group.step_machines();
    if (group.group_work_due(k)) group.group_work();
    apply_transfers();
  };
  give(0, token(1));
  group_minute(10);  // machine 0 finishes in minute 20, its lot is held from 21
  give(1, token(2));
  for (int k = 15; k <= 30; ++k) group_minute(k);  // machine 1: 25, held from 26
  EXPECT_EQ(group.next_work_minute(), 21 + 30);
  EXPECT_FALSE(group.group_work_due(50));
  group_minute(51);
  const ToolsetQueue &queue = *engine().fab.toolset_queues[0];
  EXPECT_EQ(queue.return_seen[0].lot, 1);
  EXPECT_EQ(queue.return_seen[1].lot, 0);
  EXPECT_EQ(group.next_work_minute(), 26 + 30);
  group_minute(56);
  EXPECT_EQ(queue.return_seen[1].lot, 2);
  EXPECT_EQ(group.next_work_minute(), INT32_MAX);
}

// With -p1 an interruption may be asked for in any minute: a group works in
// every minute, whatever its machines' wakes.
TEST_F(MachineStep, WithInterruptionsAGroupWorksEveryMinute) {
  engine().config.p1_mode = true;
  build_fab({UnitToolset(2).recipe(0, 10)});
  MachineGroup &group = group0();
  give(0, token(1));
  for (std::int32_t k = 10; k <= 13; ++k) {
    sim_time = k;
    group.step_machines();
    EXPECT_EQ(group.next_work_minute(), k + 1) << "minute " << k;
  }
  EXPECT_EQ(group.slots[0].state, ms::kProcessing);
}

// The recipe time holds for 25 wafers, here 2 minutes each. 12 wafers take 24 minutes, and 5
// wafers count as the minimum of 10 and take 20.
TEST_F(ProcessDuration, ScalesWithWafersCountingAtLeastTheMinimum) {
  UnitToolset toolset;
  toolset.machine.min_wafers = 10;
  toolset.machine.wafer_scaling = true;
  build_fab({toolset.recipe(0, 50)});
  EXPECT_EQ(group0().process_duration(token(1, 0, 0, 25)), 50);
  EXPECT_EQ(group0().process_duration(token(1, 0, 0, 5)), 20);
  EXPECT_EQ(group0().process_duration(token(1, 0, 0, 12)), 24);
}

// A group without scaling or variation takes the recipe time as it stands; a
// scaling switched on between calls holds from the next call's start.
TEST_F(ProcessDuration, WaferScalingSwitchedOnBetweenCallsHoldsFromTheNextCall) {
  build_fab({UnitToolset().recipe(0, 50)});
  MachineGroup &group = group0();
  EXPECT_EQ(group.process_duration(token(1, 0, 0, 12)), 50);
  group.params.wafer_scaling = true;
  group.params.min_wafers = 10;
  sim_time = 100;
  group.wake_all();
  EXPECT_EQ(group.process_duration(token(1, 0, 0, 12)), 24);
}

// The copies hold the run's options too: a call's start takes them anew even
// when the parameters stayed as they were.
TEST_F(ProcessDuration, ExponentialTimesSwitchedOnBetweenCallsHoldFromTheNextCall) {
  build_fab({UnitToolset().recipe(0, 50)});
  MachineGroup &group = group0();
  sim_time = 100;
  group.wake_all();
  EXPECT_EQ(group.process_duration(token(1)), 50);
  engine().config.exp_dur_on = true;
  group.wake_all();
  std::vector<std::int32_t> minutes;
  for (int i = 0; i < 8; ++i) minutes.push_back(group.process_duration(token(1)));
  EXPECT_NE(minutes, std::vector<std::int32_t>(8, 50));
}

// Recipe times that fit a byte are copied beside the group's head at a call's
// start; any recipe time beyond a byte (or below 0) leaves every recipe to the
// parameters, and a recipe outside 0 to 8 takes no time. What the host changed
// between calls holds from the next call either way.
TEST_F(ProcessDuration, RecipeTimesChangedBetweenCallsHoldFromTheNextCall) {
  build_fab({UnitToolset().recipe(0, 50).recipe(8, 255)});
  MachineGroup &group = group0();
  const auto durations = [&group] {
    std::vector<std::int32_t> minutes;
    for (const std::int32_t recipe : {0, 1, 8, -1, kRecipeCount})
      minutes.push_back(group.process_duration(token(1, recipe)));
    return minutes;
  };
  EXPECT_EQ(durations(), (std::vector<std::int32_t>{50, 0, 255, 0, 0}));
  sim_time = 100;
  const std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> cases = {
      {256, {50, 256, 255, 0, 0}},
      {-3, {50, -3, 255, 0, 0}},
      {7, {50, 7, 255, 0, 0}},
      {100000, {50, 100000, 255, 0, 0}}};
  for (const auto &[minutes, expected] : cases) {
    group.params.recipe_time[1] = minutes;
    group.wake_all();
    EXPECT_EQ(durations(), expected) << minutes;
  }
}

// A spread of 200 percent around 2 minutes would often give zero or negative times, so the 200
// draws put the lower limit of one minute to work.
TEST_F(ProcessDuration, NormalVariationNeverGoesBelowOneMinute) {
  engine().config.rand_dur_on = true;
  engine().config.rand_dur_percent = 200;
  build_fab({UnitToolset().recipe(0, 2)});
  for (sim_time = 0; sim_time < 200; ++sim_time) ASSERT_GE(group0().process_duration(token(1)), 1);
}

// An exponential time spreads as widely as its mean, so the average of 20000 draws has a standard
// error of about 100 / 141 = 0.7 minutes. The tolerance of 3 is some four times that.
TEST_F(ProcessDuration, ExponentialTimesHaveTheRecipeTimeAsMean) {
  engine().config.exp_dur_on = true;
  build_fab({UnitToolset().recipe(0, 100)});
  double sum = 0;
  const int draws = 20000;
  for (int i = 0; i < draws; ++i) sum += group0().process_duration(token(1));
  EXPECT_NEAR(sum / draws, 100.0, 3.0);
}

// --- Setups ---------------------------------------------------------------------

struct SetupLot {
  std::int32_t product, step, recipe;
};

// A kind of setup and a row of lots run one after the other on the same machine, so what each lot
// needs depends on the one before it.
struct SetupCase {
  const char *name;
  std::int32_t kind;
  std::vector<SetupLot> lots;
  // Read with the index of the lot, so it needs one entry for every lot.
  std::vector<std::int32_t> minutes;  // setup minutes each lot needs
  // Not every long setup counts: the 50 minutes of kind 2 leave this at 0, those of kinds 11 and
  // 12 raise it.
  std::int32_t setups;                // setups counted
};

void PrintTo(const SetupCase &c, std::ostream *out) {
  *out << c.name;
}

class SetupTest : public tavrin_test::FreshEngineTest,
                  public ::testing::WithParamInterface<SetupCase> {};

TEST_P(SetupTest, ChoosesTheSetupByKind) {
  const SetupCase &c = GetParam();
  build_fab(
      {UnitToolset().setup(c.kind, 5, 50).recipe(0, 1).recipe(1, 1).recipe(2, 1).recipe(3, 1)});
  group0().slots[0].last_product = 5;
  group0().slots[0].last_recipe = 1;
  std::int32_t k = 10;
  for (std::size_t i = 0; i < c.lots.size(); ++i) {
    const SetupLot &lot = c.lots[i];
    const auto number = static_cast<std::int32_t>(i + 1);
    add_lot(number, lot.product);
    give(0, token(number, lot.recipe, 0, 25, lot.step));
    minute(k);
    ASSERT_EQ(group0().slots[0].state, ms::kSetup);
    const std::int32_t began = k;
    while (group0().slots[0].state == ms::kSetup) minute(++k);
    EXPECT_EQ(k - began, c.minutes[i]) << "lot " << number;
    while (group0().slots[0].state != ms::kIdle) minute(++k);
    minute(++k);
  }
  EXPECT_EQ(group0().setups, c.setups);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SetupTest,
    ::testing::Values(SetupCase{"EveryLotSetupTime1", 1, {{5, 0, 0}, {5, 0, 0}}, {5, 5}, 0},
                      SetupCase{"EveryLotSetupTime2", 2, {{5, 0, 0}}, {50}, 0},
                      SetupCase{
                          "StepperByProduct", 11, {{5, 0, 0}, {5, 0, 0}, {7, 0, 0}}, {1, 1, 50}, 1},
                      SetupCase{"StepperByStep", 21, {{5, 0, 0}, {5, 3, 0}}, {1, 5}, 0},
                      SetupCase{"ImplanterByRecipeGroup", 12, {{0, 0, 2}, {0, 0, 3}}, {5, 50}, 1},
                      SetupCase{"OtherKindsOneMinute", 7, {{0, 0, 0}}, {1}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// The setup state is entered even for zero minutes and is left in the next minute, so such a setup
// still costs one minute.
TEST_F(MachineSetup, AZeroMinuteSetupEndsAfterItsFirstMinute) {
  build_fab({UnitToolset().setup(1, 0, 0).recipe(0, 4)});
  give(0, token(1));
  minute(10);
  ASSERT_EQ(group0().slots[0].state, ms::kSetup);
  minute(11);
  EXPECT_EQ(group0().slots[0].state, ms::kProcessing);
}

// The process time that follows a setup is known when the setup starts; recipe
// times the host changes while it lasts still hold for the processing after it,
// whether they fit a byte or not.
TEST_F(MachineSetup, RecipeTimesChangedDuringASetupHoldForTheProcessingAfterIt) {
  for (const std::int32_t minutes : {7, 300}) {
    tavrin_test::fresh_engine();
    build_fab({UnitToolset().setup(1, 5, 0).recipe(0, 4)});
    give(0, token(1));
    minute(10);
    ASSERT_EQ(group0().slots[0].state, ms::kSetup);
    group0().params.recipe_time[0] = minutes;
    sim_time = 11;
    group0().wake_all();  // as at the start of a call
    for (int k = 11; k < 15 + minutes; ++k) minute(k);
    EXPECT_EQ(group0().slots[0].state, ms::kProcessing) << minutes;
    minute(15 + minutes);
    EXPECT_EQ(group0().slots[0].state, ms::kFinished) << minutes;
  }
}

// --- Maintenance and breakdowns ---------------------------------------------------

// Minutes at which each machine went down into `state`.
std::vector<std::vector<std::int32_t>> down_minutes(std::int32_t state, std::int32_t until) {
  std::vector<std::vector<std::int32_t>> downs(static_cast<std::size_t>(group0().params.machines));
  for (std::int32_t k = 3; k <= until; ++k) {
    // The states are copied before the minute is run. Only a change into the state is noted, so a
    // maintenance of 100 minutes appears once, with its first minute.
    std::vector<std::int32_t> before;
    for (std::int32_t m = 0; m < group0().params.machines; ++m)
      before.push_back(group0().slots[m].state);
    minute(k);
    for (std::int32_t m = 0; m < group0().params.machines; ++m)
      if (group0().slots[m].state == state && before[static_cast<std::size_t>(m)] != state)
        downs[static_cast<std::size_t>(m)].push_back(k);
  }
  return downs;
}

// The interval counts from the end of the last maintenance: down at 1000 for 100 minutes, then
// again at 1100 + 1000 = 2100. The second machine is shifted by half a cycle, (1000 + 100) / 2 =
// 550, to 1550; its next turn at 2650 lies beyond the run.
TEST_F(Maintenance, ByTimeIsStaggeredOverTheMachines) {
  UnitToolset toolset(2);
  toolset.machine.maint_interval[0] = 1000;
  toolset.machine.maint_duration[0] = 100;
  build_fab({toolset});
  const auto downs = down_minutes(ms::kMaintenance1, 2200);
  EXPECT_EQ(downs[0], (std::vector<std::int32_t>{1000, 2100}));
  EXPECT_EQ(downs[1], (std::vector<std::int32_t>{1550}));
  EXPECT_EQ(group0().slots[0].maint_count[0], 2);
}

// The machines' next maintenance minutes are kept between their maintenances;
// a machine count changed between two calls staggers them anew from the next
// call on.
TEST_F(Maintenance, ByTimeIsStaggeredAnewAfterTheMachineCountChanged) {
  UnitToolset toolset(2);
  toolset.machine.maint_interval[0] = 1000;
  toolset.machine.maint_duration[0] = 100;
  build_fab({toolset});
  for (std::int32_t k = 3; k <= 1200; ++k) minute(k);  // machine 0 went down at 1000
  ASSERT_EQ(machine_count(0, 4), 0);
  group0().wake_all();  // as at the start of a call
  std::vector<std::int32_t> first_down(4, 0);
  for (std::int32_t k = 1201; k <= 2000; ++k) {
    minute(k);
    for (std::int32_t m = 1; m < 4; ++m)
      if (first_down[m] == 0 && group0().slots[m].state == ms::kMaintenance1) first_down[m] = k;
  }
  // A quarter of the period of 1100 minutes apart, not half of it.
  EXPECT_EQ(first_down, (std::vector<std::int32_t>{0, 1275, 1550, 1825}));
}

// A machine that goes down with a lot in its input box keeps it until the
// downtime ends: the group sleeps until then and takes the lot the minute
// after.
TEST_F(Maintenance, AGroupWhoseMachineHoldsALotWhileDownSleepsUntilTheDowntimeEnds) {
  UnitToolset toolset;
  toolset.machine.maint_interval[0] = 1000;
  toolset.machine.maint_duration[0] = 100;
  build_fab({toolset.recipe(0, 10)});
  MachineGroup &group = group0();
  sim_time = 1000;
  give(0, token(1));
  group.step_machines();
  EXPECT_EQ(group.slots[0].state, ms::kMaintenance1);
  EXPECT_EQ(group.next_work_minute(), 1100);
  sim_time = 1100;
  group.step_machines();
  EXPECT_EQ(group.slots[0].state, ms::kIdle);
  EXPECT_EQ(group.next_work_minute(), 1101);
  sim_time = 1101;
  group.step_machines();
  EXPECT_EQ(group.slots[0].state, ms::kProcessing);
  EXPECT_EQ(group.slots[0].work.lot, 1);
}

TEST_F(Maintenance, ByProcessedLotsAfterEveryTenLots) {
  UnitToolset toolset;
  toolset.machine.maint_interval[1] = 10;
  toolset.machine.maint_kind[1] = MaintenanceKind::kLots;
  toolset.machine.maint_duration[1] = 7;
  build_fab({toolset.recipe(0, 1)});
  std::int32_t k = 10;
  for (int lot = 1; lot <= 10; ++lot) {
    give(0, token(lot));
    while (group0().slots[0].lots_done < lot) minute(k++);
    minute(k++);  // finished -> idle
  }
  minute(k);
  EXPECT_EQ(group0().slots[0].state, ms::kMaintenance2);
  EXPECT_TRUE(group0().slots[0].down_flag);
  for (int i = 1; i <= 7; ++i) minute(k + i);
  EXPECT_EQ(group0().slots[0].state, ms::kIdle);
}

TEST_F(Maintenance, ManualDowntimeIsTakenAtTheNextIdleMomentAndCleared) {
  build_fab({UnitToolset()});
  group0().slots[0].manual_downtime = 3;
  group0().wake_all();  // as at the start of the call after the host's request
  minute(10);
  EXPECT_EQ(group0().slots[0].state, ms::kManualDown);
  for (int k = 11; k <= 13; ++k) minute(k);
  EXPECT_EQ(group0().slots[0].state, ms::kIdle);
  EXPECT_EQ(group0().slots[0].manual_downtime, 0);
  EXPECT_TRUE(engine().fab.toolset_queues[0]->down[0]);
  minute(14);
  EXPECT_FALSE(engine().fab.toolset_queues[0]->down[0]);
  EXPECT_TRUE(engine().fab.toolset_queues[0]->free[0]);
}

// A finish that finds nothing due by its idle step settles that step and lets
// the idle steps before its settled wake skip the checks for going down. A
// finish that finds a maintenance due, and a call's start (the host may have
// asked for a downtime), end that: the machine goes down instead of taking a lot.
TEST_F(Maintenance, NothingIsSkippedAfterAFinishWithAMaintenanceDueOrAfterACallStart) {
  for (const bool by_host : {false, true}) {
    SCOPED_TRACE(by_host ? "downtime asked between calls" : "maintenance after two lots");
    tavrin_test::fresh_engine();
    UnitToolset toolset;
    toolset.machine.maint_interval[1] = 2;
    toolset.machine.maint_kind[1] = MaintenanceKind::kLots;
    toolset.machine.maint_duration[1] = 5;
    build_fab({toolset.recipe(0, 10)});
    engine().loop.call_end = 1000;  // settlements within the call
    MachineSlot &slot = group0().slots[0];
    give(0, token(1));
    std::int32_t k = 10;
    for (; k <= 20; ++k) minute(k);
    ASSERT_EQ(slot.state, ms::kIdle);  // settled at its finish in minute 20
    ASSERT_EQ(slot.settled_wake, INT32_MAX);
    if (by_host) {
      slot.manual_downtime = 3;
      group0().wake_all();
      give(0, token(2));
      minute(k);
      EXPECT_EQ(slot.state, ms::kManualDown);
      continue;
    }
    give(0, token(2));
    minute(k);  // taken before the settled wake
    ASSERT_EQ(slot.state, ms::kProcessing);
    for (; slot.lots_done < 2; ++k) minute(k);
    EXPECT_EQ(slot.state, ms::kFinished);
    give(0, token(3));
    minute(k + 1);
    EXPECT_EQ(slot.state, ms::kMaintenance2);
  }
}

TEST_F(Breakdown, AWorkingMachineFinishesFirstAndCountsTheNextFailureFromTheRepair) {
  UnitToolset toolset;
  toolset.machine.mtbf = 500;
  toolset.machine.mttr = 60;
  build_fab({toolset.recipe(0, 10)});
  group0().slots[0].next_failure = 15;
  group0().slots[0].repair_time = 4;
  group0().wake_all();  // the finish must see the failure, as from a call's start
  give(0, token(1));
  minute(10);
  for (int k = 11; k <= 20; ++k) minute(k);
  EXPECT_EQ(group0().slots[0].state, ms::kFinished);
  minute(21);
  EXPECT_EQ(group0().slots[0].state, ms::kIdle);
  minute(22);
  EXPECT_EQ(group0().slots[0].state, ms::kBreakdown);
  for (int k = 23; k <= 26; ++k) minute(k);
  EXPECT_EQ(group0().slots[0].state, ms::kIdle);
  EXPECT_GE(group0().slots[0].next_failure, 26);
  EXPECT_GE(group0().slots[0].repair_time, 1);
}

TEST_F(Breakdown, MaintenanceWinsOverADueBreakdown) {
  UnitToolset toolset;
  toolset.machine.mttr = 60;
  toolset.machine.maint_interval[0] = 100;
  toolset.machine.maint_duration[0] = 5;
  build_fab({toolset});
  group0().slots[0].next_failure = 50;
  group0().slots[0].repair_time = 8;
  minute(100);
  EXPECT_EQ(group0().slots[0].state, ms::kMaintenance1);
  for (int k = 101; k <= 105; ++k) minute(k);
  minute(106);
  EXPECT_EQ(group0().slots[0].state, ms::kBreakdown);
}

// The end of a repair draws the next failure and the end of a manual downtime
// clears it: a finish after either settles its idle step until the failure.
TEST_F(Breakdown, AFinishAfterARepairOrAManualDowntimeSettlesUntilTheNextFailure) {
  for (const bool manual : {false, true}) {
    SCOPED_TRACE(manual ? "after a manual downtime" : "after a repair");
    tavrin_test::fresh_engine();
    UnitToolset toolset;
    toolset.machine.mtbf = 500;
    toolset.machine.mttr = 60;
    build_fab({toolset.recipe(0, 10)});
    engine().loop.call_end = 1000;  // settlements within the call
    MachineSlot &slot = group0().slots[0];
    slot.next_failure = manual ? 900 : 10;
    slot.repair_time = 4;
    slot.manual_downtime = manual ? 3 : 0;
    group0().wake_all();  // as at the start of the call after the host's request
    std::int32_t k = 10;
    minute(k);
    ASSERT_EQ(slot.state, manual ? ms::kManualDown : ms::kBreakdown);
    while (slot.state != ms::kIdle && k < 30) minute(++k);
    ASSERT_EQ(slot.state, ms::kIdle);
    give(0, token(1));
    while (slot.lots_done == 0 && k < 60) minute(++k);
    EXPECT_EQ(slot.state, ms::kIdle);  // settled at the finish
    EXPECT_GT(slot.next_failure, k + 2);
    EXPECT_EQ(slot.settled_wake, slot.next_failure);
  }
}

TEST_F(Breakdown, TimesDependOnTheSeed) {
  UnitToolset toolset(5);
  toolset.machine.mtbf = 5000;
  toolset.machine.mttr = 60;
  const auto draws = [] {
    std::vector<std::int32_t> failures, repairs;
    for (const MachineSlot &slot : group0().slots) {
      failures.push_back(slot.next_failure);
      repairs.push_back(slot.repair_time);
    }
    return std::make_pair(failures, repairs);
  };
  build_fab({toolset});
  const auto first = draws();
  build_fab({toolset});
  EXPECT_EQ(draws(), first);
  build_fab({toolset}, 6);
  EXPECT_NE(draws().first, first.first);
}

}  // namespace
}  // namespace core_test
