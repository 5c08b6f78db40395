// From tool set row to machine side and queue side: chamber codes, batch
// limits, gamma shapes, maintenance kinds, rules, debug switches and flags.
#include "input/toolset_setup.h"

#include "engine_test_fixture.h"
#include "input/toolset_file.h"

namespace tavrin {
namespace {

// The rows come through the real reader, and the tests then convert them by index. Since the
// conversion reads the engine's model and configuration at the time of the call, a test can change
// a row or a switch and convert the same tool set again.
class ToolsetSetupTest : public EngineStateTest {
 protected:
  void SetUp() override {
    EngineStateTest::SetUp();
    engine().config.no_out = true;
    engine().config.mset_file = tavrin_test::fixture("input/fixtures/toolsets_setup.mset").string();
    engine().model.toolset_count = read_toolset_file();
    // Indexes 0 to 7 are used below, so a different count stops the test before its body runs.
    ASSERT_EQ(engine().model.toolset_count, 8);
  }
  // Both sides in the order of initialisation.
  void set_up_all() {
    // The order matters twice: both conversions write their corrections to the log, and gamma
    // shapes found in one row stay in the configuration while later rows are converted.
    for (std::int32_t t = 0; t < engine().model.toolset_count; ++t) {
      machines.push_back(machine_params_from_row(t));
      queues.push_back(queue_params_from_row(t));
    }
  }
  // Counts occurrences that do not overlap. The text must not be empty, because the search would
  // then stay at one position without end.
  std::size_t log_count(const std::string &text) {
    const std::string all = log();
    std::size_t n = 0;
    for (std::size_t at = 0; (at = all.find(text, at)) != std::string::npos; at += text.size()) ++n;
    return n;
  }

  std::vector<MachineParams> machines;
  std::vector<QueueParams> queues;
};

TEST_F(ToolsetSetupTest, ChamberCodeMultipliesMachinesAndRecipes) {
  set_up_all();
  // The chamber code raises the 12 machines of the row above the limit, so both sides get 20.
  EXPECT_EQ(machines[0].machines, 20);
  EXPECT_EQ(queues[0].machines, 20);
  EXPECT_EQ(machines[0].recipe_time[0], 12);  // 10 x 1.25, truncated
  EXPECT_EQ(queues[0].recipe_time[8], 12);
  EXPECT_FALSE(machines[0].batching);
  // Two occurrences, since the machine side and the queue side each correct the row and log it.
  EXPECT_EQ(log_count("\n Toolset 0: number of machines limited to 20.\n batch size will not be "
                      "modelled correctly.\n"),
            2u);
  EXPECT_EQ(engine().model.toolset_rows[0][kMachines], 12);  // the row itself is unchanged
  EXPECT_EQ(engine().model.toolset_rows[0].recipe_time(0), 10);
}

TEST_F(ToolsetSetupTest, BatchSizeCorrections) {
  set_up_all();
  EXPECT_EQ(log_count("\nToolset 1: error, bad batch size\nmin_batches and max_batches set to 1\n"),
            2u);
  // A bad pair is replaced as a whole: minimum and maximum both become 1, and the machine count of
  // 3 is left alone.
  EXPECT_EQ(machines[1].min_batches, 1);
  EXPECT_EQ(machines[1].max_batches, 1);
  EXPECT_EQ(queues[1].min_lots, 1);
  EXPECT_EQ(machines[1].machines, 3);

  EXPECT_EQ(log_count(" The minimum number of batches (min_batches) 3\n has to be equal or smaller "
                      "than the maximum number of batches (max_batch) 2\n in toolset no. 2\n "
                      "min_batches and max_batches set to 1 \n"),
            2u);
  // Here the minimum of 3 exceeds the maximum of 2. The queue side reaches the same correction by
  // itself, so its lot limit is 1 too.
  EXPECT_EQ(queues[2].max_lots, 1);

  EXPECT_EQ(machines[3].machines, 30);  // the limit of 20 is for chamber codes only
  EXPECT_TRUE(machines[3].batching);
  EXPECT_TRUE(queues[3].batching);
  // The batching tool set ends up without a base time on either side.
  EXPECT_EQ(machines[3].base_time, 0);
  EXPECT_FALSE(machines[3].base_time_used);
  EXPECT_EQ(queues[3].base_time, 0);
  EXPECT_TRUE(queues[3].batch_wait_active);
}

TEST_F(ToolsetSetupTest, GammaShapesStayForLaterToolsets) {
  EXPECT_DOUBLE_EQ(engine().config.ga_mtbf, 1.0);
  set_up_all();
  // One row value holds both the shape and the minutes: 1300060 gives 60 minutes and the shape
  // 1.3.
  EXPECT_EQ(machines[4].mtbf, 720);
  EXPECT_EQ(machines[4].mttr, 60);
  EXPECT_EQ(machines[5].mtbf, 600);
  // The shapes live in the shared configuration, not in MachineParams. They are still 1.5 and 1.3
  // after the last tool set has been converted.
  EXPECT_DOUBLE_EQ(engine().config.ga_mtbf, 1.5);
  EXPECT_DOUBLE_EQ(engine().config.ga_mttr, 1.3);
  EXPECT_EQ(machines[4].operators[kOpRepair].time, 1300060);  // the block keeps raw times
}

TEST_F(ToolsetSetupTest, RepairSwitchedOffStillDecodesTheFailureShape) {
  engine().config.no_mttr = true;
  const MachineParams m = machine_params_from_row(4);
  EXPECT_EQ(m.mttr, 0);
  EXPECT_EQ(m.mtbf, 720);
  EXPECT_DOUBLE_EQ(engine().config.ga_mtbf, 1.5);
  // With repair switched off the repair shape is not taken from the row and keeps its starting
  // value of 1.0, whereas the failure shape of the same row becomes 1.5.
  EXPECT_DOUBLE_EQ(engine().config.ga_mttr, 1.0);
}

TEST_F(ToolsetSetupTest, MaintenanceIntervalKinds) {
  set_up_all();
  // An interval means nothing without its kind: both intervals of tool set 4 are 500, but one
  // counts lots and the other wafers.
  EXPECT_EQ(machines[4].maint_kind[0], MaintenanceKind::kLots);
  EXPECT_EQ(machines[4].maint_interval[0], 500);
  EXPECT_EQ(machines[4].maint_kind[1], MaintenanceKind::kWafers);
  EXPECT_EQ(machines[4].maint_interval[1], 500);
  EXPECT_EQ(machines[5].maint_kind[0], MaintenanceKind::kMinutes);
  EXPECT_EQ(machines[5].maint_interval[0], 3000000);
  EXPECT_EQ(machines[5].maint_kind[1], MaintenanceKind::kMinutes);
  EXPECT_EQ(machines[5].maint_interval[1], 2000000);
}

TEST_F(ToolsetSetupTest, RulesAndWaferBatching) {
  set_up_all();
  const QueueParams &q = queues[6];
  // The rule code 1105 splits into type 11 and rule 5. The machine side keeps the undivided code.
  EXPECT_EQ(q.dispatch_type, 11);
  EXPECT_EQ(q.rule, 5);
  EXPECT_TRUE(q.customer_rule);
  EXPECT_TRUE(q.rule_active);
  EXPECT_TRUE(q.wafer_batching);
  // Wafer batching is marked by 1000 added to the batch limits: 1025 means 25 wafers. The lot
  // limits keep the marked numbers, so max_lots must not be read as a plain lot count here.
  EXPECT_EQ(q.max_wafers, 25);
  EXPECT_EQ(q.max_lots, 1025);
  EXPECT_EQ(q.min_lots, 1002);
  EXPECT_EQ(machines[6].rule_code, 1105);

  EXPECT_FALSE(queues[0].rule_active);
  EXPECT_FALSE(queues[0].customer_rule);

  // A rule for all tool sets replaces the row's own code. 99 splits into type 0 and rule 99, and
  // no rule is active then.
  engine().config.dispatch_rule_all = 99;
  const QueueParams all = queue_params_from_row(6);
  EXPECT_EQ(all.dispatch_type, 0);
  EXPECT_EQ(all.rule, 99);
  EXPECT_FALSE(all.rule_active);
}

TEST_F(ToolsetSetupTest, TimesFlagsAndDebugSwitches) {
  set_up_all();
  const MachineParams &m = machines[7];
  const QueueParams &q = queues[7];
  EXPECT_EQ(m.pre_delay, 2);
  EXPECT_EQ(m.post_delay, 3);
  EXPECT_EQ(m.setup_time1, 15);
  EXPECT_EQ(m.setup_time2, 30);
  EXPECT_EQ(m.maint_duration[0], 40);
  EXPECT_EQ(m.maint_duration[1], 50);
  EXPECT_EQ(m.mttr, 20);
  EXPECT_TRUE(m.setup_used);
  EXPECT_TRUE(m.wafer_scaling);
  EXPECT_TRUE(m.base_time_used);
  // The negative value is passed on unchanged, since it is the request for the transport matrix.
  EXPECT_EQ(q.unl_d, -1);
  EXPECT_TRUE(q.stepper);
  EXPECT_FALSE(q.implanter);
  EXPECT_TRUE(q.setup_aware);
  EXPECT_FALSE(machines[3].wafer_scaling);  // batching tool sets do not scale

  // Operator block: (time, code) pairs in the fixed order, raw row values.
  EXPECT_EQ(m.operators[kOpPreDelay].time, 2);
  EXPECT_EQ(m.operators[kOpTransport].time, -1);
  EXPECT_EQ(m.operators[kOpSetup2].time, 30);
  EXPECT_EQ(m.operators[kOpProcess].time, 10);

  // Switches act during the conversion, so the tool set is converted again; the parameters
  // obtained earlier keep their values.
  engine().config.no_delay = engine().config.no_maint = engine().config.no_setup =
      engine().config.no_trans = true;
  const MachineParams off = machine_params_from_row(7);
  const QueueParams q_off = queue_params_from_row(7);
  EXPECT_EQ(off.pre_delay + off.post_delay, 0);
  EXPECT_EQ(off.maint_duration[0] + off.maint_duration[1], 0);
  EXPECT_EQ(off.setup_kind, 0);
  EXPECT_FALSE(off.setup_used);
  // The transport switch acts on the queue side, where it also removes the -1 that asks for the
  // matrix.
  EXPECT_EQ(q_off.unl_d, 0);
  EXPECT_EQ(q_off.setup_kind, 21);  // the setup switch acts on the machine side
}

TEST_F(ToolsetSetupTest, SetupKindFlagsAndUsageTrace) {
  struct Case {
    int kind;
    bool stepper, implanter, aware;
  };
  // Among these kinds a last digit of 1 means stepper and 2 means implanter, while the kinds from
  // 21 upward are setup aware. Thus 22 is both an implanter and setup aware, and 30 is setup aware
  // alone.
  for (const Case &c :
       {Case{11, true, false, false}, Case{12, false, true, false}, Case{21, true, false, true},
        Case{22, false, true, true}, Case{30, false, false, true}}) {
    engine().model.toolset_rows[7][kSetupKind] = c.kind;
    const QueueParams q = queue_params_from_row(7);
    EXPECT_EQ(q.stepper, c.stepper) << c.kind;
    EXPECT_EQ(q.implanter, c.implanter) << c.kind;
    EXPECT_EQ(q.setup_aware, c.aware) << c.kind;
  }
  engine().config.trace_on = true;
  // With the trace on, a tool set is traced if its number matches or if kAllToolsets is chosen.
  engine().config.trace_toolset = 2;
  EXPECT_TRUE(queue_params_from_row(2).usage_trace);
  EXPECT_FALSE(queue_params_from_row(3).usage_trace);
  engine().config.trace_toolset = kAllToolsets;
  EXPECT_TRUE(queue_params_from_row(3).usage_trace);
}

TEST_F(ToolsetSetupTest, ToolsetBeyondTheCountHasNoParameters) {
  // With eight tool sets, 8 is the first index past the end and -1 lies before the start. Both
  // give zeroed parameters without a log line.
  const MachineParams m = machine_params_from_row(8);
  const QueueParams q = queue_params_from_row(-1);
  EXPECT_EQ(m.machines, 0);
  EXPECT_EQ(m.recipe_time[0], 0);
  EXPECT_EQ(q.unl_d, 0);
  EXPECT_EQ(q.max_lots, 0);
  EXPECT_EQ(log(), "");
}

TEST_F(ToolsetSetupTest, HugeRecipeTimesStopAtTheLargestMinute) {
  use_rows({tavrin_test::toolset_values(0)});
  // A minimum of 0 turns the maximum into a chamber code, which scales the recipe time. The row
  // already holds the largest 32-bit value, so the result has to be capped instead of wrapping to
  // a negative time.
  engine().model.toolset_rows[0][kMinBatches] = 0;
  engine().model.toolset_rows[0][kMaxBatches] = 2;
  engine().model.toolset_rows[0][kRecipeTime0] = 2147483647;
  EXPECT_EQ(machine_params_from_row(0).recipe_time[0], 2147483647);
}

}  // namespace
}  // namespace tavrin
