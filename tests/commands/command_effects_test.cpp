// What the commands change in the minutes that follow, on whole runs of small
// fixture models driven through the exports. The engine takes one
// initialisation per load, so every run is its own test (and process).
//
// "one_machine": one tool set with one machine (10 minutes, transport 1);
// lots 1, 2, 3 of process 1 are released at 10, 11, 12. Without commands lot 1
// runs 13-23 and is recorded at 29; lots 2 and 3 wait in the buffer from 13
// and 14, run 27-37 and 41-51 and are recorded at 43 and 57.
#include <sstream>

#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "output/engine_run.h"

namespace {

using tavrin_test::EngineRun;

const char *const kOneMachine = "commands/fixtures/one_machine";
const char *const kOptions = "-in_strt lots.strt -t 1000";

// Lot number and stop minute of every lot recorded as delivered so far.
std::vector<std::pair<int, int>> deliveries(const tavrin_test::RecordingHost &host) {
  std::vector<std::pair<int, int>> out;
  for (const auto &line : host.texts(TAVRIN_MSG_LOT)) {
    std::istringstream fields(line);
    int values[9] = {};
    for (int &v : values) fields >> v;
    out.emplace_back(values[0], values[7]);
  }
  return out;
}

// The delivered line of one lot, or empty.
std::string delivered_line(const tavrin_test::RecordingHost &host, int lot) {
  for (const auto &line : host.texts(TAVRIN_MSG_LOT)) {
    if (line.rfind(std::to_string(lot) + " ", 0) == 0) return line;
  }
  return {};
}

int find(int32_t lot) {
  return tavrin_find_lot(&lot);
}

struct EffectCase {
  const char *name;
  int at;            // minute of the command
  int (*command)();  // the command, or null
  std::vector<std::pair<int, int>> delivered;
};

class CommandEffectTest : public tavrin_test::ScratchDirTest,
                          public ::testing::WithParamInterface<EffectCase> {};

TEST_P(CommandEffectTest, ChangesTheFollowingMinutes) {
  const EffectCase &c = GetParam();
  EngineRun run;
  ASSERT_EQ(run.init(kOneMachine, kOptions), 0);
  if (c.at > 0) {
    ASSERT_EQ(run.sim(c.at), c.at);
  }
  if (c.command != nullptr) {
    EXPECT_EQ(c.command(), 0);
  }
  ASSERT_EQ(run.sim(100), 100);
  EXPECT_EQ(deliveries(run.host), c.delivered);
}

const EffectCase kEffectCases[] = {
    {"none", 20, nullptr, {{1, 29}, {2, 43}, {3, 57}}},
    {"waiting_lot_to_class_1",
     20,
     [] {
       int32_t lot = 3, prio = 1;
       return tavrin_change_prio(&lot, &prio);
     },
     {{1, 29}, {3, 43}, {2, 57}}},
    {"waiting_lot_to_class_2",
     20,
     [] {
       int32_t lot = 3, prio = 2;
       return tavrin_change_prio(&lot, &prio);
     },
     {{1, 29}, {3, 43}, {2, 57}}},
    {"waiting_lot_kept_in_its_class",
     20,
     [] {
       int32_t lot = 2, prio = 0;
       return tavrin_change_prio(&lot, &prio);
     },
     {{1, 29}, {2, 43}, {3, 57}}},
    // The release at 11 still sees an empty fab (the lot mover counts lot 1 only
    // after release in that minute); lot 3 falls due at a full fab and is lost.
    {"wip_cap_1",
     0,
     [] {
       int32_t wip = 1;
       return tavrin_change_wip(&wip);
     },
     {{1, 29}, {2, 43}}},
    // Down at its next idle check (25) for 5 minutes; free for the tool set at 32.
    {"manual_downtime",
     24,
     [] {
       int32_t toolset = 0, machine = 0, minutes = 5;
       return tavrin_set_maintenance(&toolset, &machine, &minutes);
     },
     {{1, 29}, {2, 49}, {3, 63}}},
    // The second machine takes lot 2 at 14.
    {"second_machine",
     0,
     [] {
       int32_t toolset = 0, count = 2;
       return tavrin_machine_count(&toolset, &count);
     },
     {{1, 29}, {2, 31}, {3, 43}}},
};

INSTANTIATE_TEST_SUITE_P(OneMachine, CommandEffectTest, ::testing::ValuesIn(kEffectCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A lot at work takes a new priority at its next move, which must lead to a
// further step: on "two_toolsets" lot 1 works on tool set 0 until 23 and is
// routed to tool set 1 at 28 (see tests/output/fixture_run_test.cpp).
TEST_F(CommandEffectTest, DeferredPriorityFollowsAtTheNextMove) {
  EngineRun run;
  ASSERT_EQ(run.init("output/fixtures/two_toolsets", "-in_strt lots.strt -t 200"), 0);
  ASSERT_EQ(run.sim(20), 20);
  int32_t lot = 1, prio = 2;
  ASSERT_EQ(tavrin_change_prio(&lot, &prio), 0);
  EXPECT_EQ(run.host.texts(TAVRIN_MSG_STATUS).back(), "Lot no. 1 has Prio 2 since 20");
  ASSERT_EQ(run.sim(8), 8);
  EXPECT_EQ(tavrin::engine().lots.lot_status[1].prio, 0);
  ASSERT_EQ(run.sim(1), 1);
  EXPECT_EQ(tavrin::engine().lots.lot_status[1].prio, 2);
  ASSERT_EQ(run.sim(40), 40);
  EXPECT_EQ(delivered_line(run.host, 1), "1 1 11 25 2 10 70 59 49");
}

// Lot 1 of "two_toolsets", stored while it works on tool set 0, leaves the
// flow when it is routed at 28; retrieved at 40 it re-enters at once, waits at
// tool set 1 from 41, runs 43-58 and is recorded at 71 instead of 59.
TEST_F(CommandEffectTest, StoredLotLeavesTheFlowAndRetrievedLotReenters) {
  EngineRun run;
  ASSERT_EQ(run.init("output/fixtures/two_toolsets", "-in_strt lots.strt -t 200"), 0);
  ASSERT_EQ(run.sim(20), 20);
  int32_t lot = 1;
  ASSERT_EQ(tavrin_store_lot(&lot), 0);
  EXPECT_EQ(run.host.texts(TAVRIN_MSG_STATUS).back(), "Lot no. 1 is stored at 20");
  EXPECT_EQ(tavrin_retrieve_lot(&lot), -1);  // not stored yet
  ASSERT_EQ(run.sim(8), 8);
  EXPECT_EQ(find(1), 0);
  ASSERT_EQ(run.sim(1), 1);
  EXPECT_EQ(find(1), tavrin::kLocationStored);
  EXPECT_EQ(tavrin_store_lot(&lot), -1);
  EXPECT_EQ(run.host.texts(TAVRIN_MSG_STATUS).back(), "Lot is already stored!");
  EXPECT_EQ(tavrin_get_wip(), 3);  // a stored lot stays in the fab
  ASSERT_EQ(run.sim(11), 11);
  EXPECT_EQ(find(1), tavrin::kLocationStored);
  ASSERT_EQ(tavrin_retrieve_lot(&lot), 0);
  EXPECT_EQ(run.host.texts(TAVRIN_MSG_STATUS).back(),
            "Lot no. 1 is is returned for processing at 40");
  ASSERT_EQ(run.sim(1), 1);
  EXPECT_EQ(find(1), 1);
  ASSERT_EQ(run.sim(50), 50);
  EXPECT_EQ(deliveries(run.host), (std::vector<std::pair<int, int>>{{1, 71}, {3, 73}, {2, 74}}));
  tavrin::console_log().flush();
  EXPECT_NE(tavrin_test::read_file("console.log").find("Lot no. 1 returned from storage at 40"),
            std::string::npos);
}

TEST_F(CommandEffectTest, ManualDowntimeShowsInTheFabReport) {
  EngineRun run;
  ASSERT_EQ(run.init(kOneMachine, kOptions), 0);
  ASSERT_EQ(run.sim(24), 24);
  int32_t toolset = 0, machine = 0, minutes = 5;
  ASSERT_EQ(tavrin_set_maintenance(&toolset, &machine, &minutes), 0);
  ASSERT_EQ(run.sim(3), 3);
  ASSERT_EQ(tavrin_print_fab_stat(), 0);
  EXPECT_EQ(tavrin_test::read_file("out/tavrin_27.fstat"),
            "Factory status after 27 minutes:\n\nWIP is 3 lots.\n\n"
            "toolset\ttools\tin use\tdown\tbuffer\tsetups\n0\t1\t0\t1\t2\t0\t\n\n");
}

struct StopCase {
  const char *name;
  int mode, a, b;
  int answer;
  std::vector<int> call_results;  // results of successive calls of 100 minutes
  int final_minute;
};

class StopEffectTest : public tavrin_test::ScratchDirTest,
                       public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopEffectTest, EndsTheCallAfterTheMinuteItFires) {
  const StopCase &c = GetParam();
  EngineRun run;
  ASSERT_EQ(run.init(kOneMachine, kOptions), 0);
  int32_t mode = c.mode, a = c.a, b = c.b;
  EXPECT_EQ(tavrin_set_stop(&mode, &a, &b), c.answer);
  for (int expected : c.call_results) EXPECT_EQ(run.sim(100), expected);
  EXPECT_EQ(sim_time, c.final_minute);
}

const StopCase kStopCases[] = {
    // Lot 3 reaches its end step when the lot mover routes it at 55.
    {"lot_not_yet_started", 1, 3, 1, 0, {55, 100}, 156},
    // Any lot of process 1 at step 1: lot 1 at 27, lot 2 at 41, lot 3 at 55.
    {"process_fires_for_every_lot", 2, 1, 1, -1, {27, 13, 13, 100}, 156},
    // Buffer of tool set 0 grows from 1 to 2 when lot 3 arrives at 14.
    {"buffer_exceeds_1", 3, 0, 1, -1, {14, 100}, 115},
    // Falls from 1 to 0 when lot 1 is dispatched at 12, and again at 40.
    {"buffer_undercuts_1", 3, 0, -1, -1, {12, 27, 100}, 141},
    {"mode_0_clears", 0, 0, 0, -1, {100}, 100},
};

INSTANTIATE_TEST_SUITE_P(OneMachine, StopEffectTest, ::testing::ValuesIn(kStopCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CommandEffectTest, LoadedLotEntersItsStepAndIsServedByPriority) {
  EngineRun run;
  ASSERT_EQ(run.init(kOneMachine, kOptions), 0);
  ASSERT_EQ(run.sim(20), 20);
  int32_t process = 2, product = 5, attribute = 3, wafers = 10, prio = 1, step = -3, start = 0,
          offset = 0, flow = 20;
  unsigned char keep = 1;
  ASSERT_EQ(tavrin_load_lot(&process, &product, &attribute, &wafers, &prio, &step, &start, &offset,
                            &flow, &keep),
            4);
  EXPECT_EQ(step, 3);
  EXPECT_EQ(find(4), 0);
  EXPECT_EQ(tavrin_get_wip(), 4);
  int32_t toolset = 0;
  EXPECT_EQ(tavrin_get_buffer_size(&toolset), 3);
  ASSERT_EQ(tavrin_print_lot_stat(), 0);
  const std::string report = tavrin_test::read_file("out/tavrin_20.lstat");
  EXPECT_NE(report.find("\n4\t0\t1\t2\t5\t10\t3\t3\t0\t2\t0\n"), std::string::npos) << report;
  ASSERT_EQ(run.sim(100), 100);
  // Priority 1 first; start kept as minute 1; due 1 + 40 x 2.
  EXPECT_EQ(deliveries(run.host),
            (std::vector<std::pair<int, int>>{{1, 29}, {4, 43}, {2, 57}, {3, 71}}));
  EXPECT_EQ(delivered_line(run.host, 4), "4 2 5 10 1 1 81 43 42");
}

TEST_F(CommandEffectTest, LoadLotFailuresKeepTheNumberUsed) {
  EngineRun run;
  ASSERT_EQ(run.init(kOneMachine, kOptions), 0);
  ASSERT_EQ(run.sim(20), 20);
  struct Case {
    int32_t process, step, start, offset;
    unsigned char keep;
    int result, wip, start_time;
  };
  const Case cases[] = {
      {9, 0, 0, 0, 0, -1, 3, 0},           // no run sheet file
      {1, 1, 0, 0, 0, -1, 4, 0},           // the step is the end mark: no buffer
      {1, 0, 4000, 5000, 1, 6, 5, -1000},  // kept start before the offset
      {1, 0, 700, 5000, 0, 7, 6, 0},       // start not kept
  };
  int32_t number = 4;
  for (const auto &c : cases) {
    SCOPED_TRACE(number);
    run.host.messages.clear();
    int32_t process = c.process, product = 1, attribute = 0, wafers = 25, prio = 0, step = c.step,
            start = c.start, offset = c.offset, flow = 10;
    unsigned char keep = c.keep;
    EXPECT_EQ(tavrin_load_lot(&process, &product, &attribute, &wafers, &prio, &step, &start,
                              &offset, &flow, &keep),
              c.result);
    EXPECT_EQ(tavrin_get_wip(), c.wip);
    EXPECT_EQ(tavrin::engine().lots.lot_map.count(number), 1u);
    if (c.result > 0) {
      EXPECT_EQ(tavrin::engine().lots.lot_map[number].due, c.start_time + 10);
    }
    const std::vector<std::string> lot_texts =
        c.process == 9 ? std::vector<std::string>{"Loading process failed. Lot is skipped!"}
                       : std::vector<std::string>{};
    EXPECT_EQ(run.host.texts(TAVRIN_MSG_LOT), lot_texts);
    ++number;
  }
}

TEST_F(CommandEffectTest, LoadedLotWithAnUnknownPriorityWaitsInClassZero) {
  EngineRun run;
  ASSERT_EQ(run.init(kOneMachine, kOptions), 0);
  ASSERT_EQ(run.sim(20), 20);
  int32_t process = 1, product = 1, attribute = 0, wafers = 25, prio = 5, step = 0, start = 0,
          offset = 0, flow = 10;
  unsigned char keep = 0;
  ASSERT_EQ(tavrin_load_lot(&process, &product, &attribute, &wafers, &prio, &step, &start, &offset,
                            &flow, &keep),
            4);
  int32_t toolset = 0;
  EXPECT_EQ(tavrin_get_buffer_size(&toolset), 3);
  EXPECT_EQ(tavrin::engine().lots.lot_status[4].prio, 0);
  tavrin::console_log().flush();
  EXPECT_NE(
      tavrin_test::read_file("console.log").find("unknown priority 5 in lot no. 4, set to zero"),
      std::string::npos);
}

TEST_F(CommandEffectTest, LoadRunSheetAnswersForPresentAndMissingFiles) {
  EngineRun run;
  ASSERT_EQ(run.init(kOneMachine, kOptions), 0);
  int32_t present = 2, missing = 9;
  EXPECT_EQ(tavrin_load_run_sheet(&present), 0);
  EXPECT_EQ(tavrin_load_run_sheet(&present), 0);  // loaded already
  EXPECT_EQ(tavrin_load_run_sheet(&missing), -1);
}

}  // namespace
