// The stop condition: what each mode of the command sets, answers and
// announces, and when the checks made by the core raise stop_request.
#include "core/stop_condition.h"

#include "api/fab_commands.h"
#include "engine_reset.h"
#include "frame/engine_state.h"
#include "test_support.h"

namespace {

using tavrin::engine;

// Each test starts on a fresh engine in remote mode, where set_stop sends errors and announcements
// alike as status messages, so statuses() sees both in the order they came.
class StopConditionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tavrin_test::fresh_engine();
    tavrin::engine().host.remote_mode = true;
    tavrin::engine().host.host_window = host.handle;
  }
  // The engine outlives the fixture but host does not, so the engine must not keep its handle.
  void TearDown() override { tavrin::engine().host.host_window = nullptr; }
  void place_lot(std::int32_t lot, std::int32_t step, std::int32_t toolset) {
    tavrin::engine().lots.lot_status[lot].step = step;
    tavrin::engine().lots.lot_status[lot].toolset = toolset;
  }
  std::vector<std::string> statuses() const { return host.texts(TAVRIN_MSG_STATUS); }
  tavrin_test::RecordingHost host;
};

// The expected outcome of one set_stop(mode, a, b) call. The result is 0 only when a lot condition
// was accepted: process and buffer conditions take effect and still return -1, so armed and
// buffer_check are what tell whether something was set.
struct SetStopCase {
  const char *name;
  int mode, a, b;
  int result;
  std::vector<std::string> texts;
  bool armed, buffer_check;
};

TEST_F(StopConditionTest, EachModeAnswersAndAnnounces) {
  const SetStopCase cases[] = {
      {"lot in fab, step ahead",
       1,
       7,
       5,
       0,
       {"Simulation stops as soon as lot 7 has reached step 5."},
       true,
       false},
      {"lot in fab, step reached",
       1,
       7,
       3,
       -1,
       {"Lot 7, step 3 has already been proceessed."},
       false,
       false},
      {"lot travelling to step 3",
       1,
       8,
       2,
       0,
       {"Simulation stops as soon as lot 8 has reached step 2."},
       true,
       false},
      {"lot not started",
       1,
       40,
       2,
       0,
       {"Lot no. 40 not available!",
        "Simulation stops after lot 40 has been started and reached step 2."},
       true,
       false},
      {"lot finished", 1, 9, 2, -1, {"Lot is ready or scrapped !"}, false, false},
      {"lot scrapped", 1, 10, 2, -1, {"Lot is ready or scrapped !"}, false, false},
      {"process",
       2,
       3,
       4,
       -1,
       {"Simulation stops as soon as any lot with process 3 has reached step 4."},
       true,
       false},
      {"buffer exceeds",
       3,
       2,
       5,
       -1,
       {"Simulation stops when buffer size of toolset 2 exceeds 5."},
       false,
       true},
      {"buffer undercuts",
       3,
       2,
       -5,
       -1,
       {"Simulation stops when buffer size of toolset 2 undercuts -5."},
       false,
       true},
      {"buffer zero threshold", 3, 2, 0, -1, {}, false, false},
      {"mode 0 clears", 0, 1, 1, -1, {}, false, false},
      {"unknown mode", 4, 1, 1, -1, {}, false, false},
  };
  place_lot(7, 3, 1);
  // A negative step is one the lot has not arrived at yet, so at -2 a stop at step 2 can still be
  // set. Lot 7 is already at step 3, which refuses step 3 but accepts step 5.
  place_lot(8, -2, 0);
  // These two locations mark lots that have left, which get their own refusal text. Lot 40 is
  // given no entry on purpose: it is the lot not started.
  place_lot(9, -6, tavrin::kLocationReady);
  place_lot(10, -6, tavrin::kLocationScrap);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    host.messages.clear();
    // Leave a previous condition and request behind: every call clears them.
    engine().loop.stop_condition.armed = engine().loop.stop_condition.buffer_check = true;
    engine().loop.stop_request = true;
    EXPECT_EQ(tavrin::set_stop(c.mode, c.a, c.b), c.result);
    // Comparing the whole list also checks order and silence: lot 40 must give its warning before
    // the announcement, and an empty list means that the call says nothing.
    EXPECT_EQ(statuses(), c.texts);
    EXPECT_EQ(engine().loop.stop_condition.armed, c.armed);
    EXPECT_EQ(engine().loop.stop_condition.buffer_check, c.buffer_check);
    EXPECT_FALSE(engine().loop.stop_request);
  }
}

TEST_F(StopConditionTest, ErrorsAreBoxesOutsideRemoteMode) {
  tavrin::engine().host.remote_mode = false;
  place_lot(9, -6, tavrin::kLocationReady);
  EXPECT_EQ(tavrin::set_stop(1, 9, 1), -1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Tavrin Error");
  EXPECT_EQ(host.boxes[0].text, "Lot is ready or scrapped !");
  EXPECT_EQ(host.boxes[0].style, TAVRIN_MB_OK | TAVRIN_MB_ICONERROR);
}

TEST_F(StopConditionTest, LotConditionFiresOnceAtItsStep) {
  ASSERT_EQ(tavrin::set_stop(1, 40, 2), 0);
  tavrin::check_lot_stop(41, 1, 2);  // another lot
  tavrin::check_lot_stop(40, 1, 1);  // another step
  EXPECT_FALSE(engine().loop.stop_request);
  tavrin::check_lot_stop(40, 1, 2);
  EXPECT_TRUE(engine().loop.stop_request);
  // The request is lowered by hand so that a second rise would show. There is none, because a lot
  // condition disarms itself when it fires.
  engine().loop.stop_request = false;
  tavrin::check_lot_stop(40, 1, 2);  // back at the step after rework
  EXPECT_FALSE(engine().loop.stop_request);
}

// A process condition is not used up by firing: lot 1 and then lot 2 of process 3 both raise the
// request at step 4, while process 2 at the same step does not.
TEST_F(StopConditionTest, ProcessConditionStaysInForce) {
  tavrin::set_stop(2, 3, 4);
  tavrin::check_lot_stop(1, 2, 4);
  EXPECT_FALSE(engine().loop.stop_request);
  for (std::int32_t lot : {1, 2}) {
    tavrin::check_lot_stop(lot, 3, 4);
    EXPECT_TRUE(engine().loop.stop_request);
    engine().loop.stop_request = false;
  }
}

// Two successive lengths decide, and they must be the threshold's size and its direct neighbour.
// With 5, going from 5 to 6 fires but 4 to 7 skips past it; with -5, going from 5 to 4 fires but 6
// to 3 does not.
TEST_F(StopConditionTest, BufferConditionFiresOnlyWhenCrossingStepByStep) {
  struct Case {
    const char *name;
    int threshold;
    std::vector<int> lengths;  // successive lengths of the watched buffer
    int fires_at;              // index into lengths, or -1
  };
  const Case cases[] = {
      {"grows 5 to 6", 5, {4, 5, 6}, 2},
      {"jumps 4 to 7", 5, {4, 7, 8}, -1},
      {"falls back to 6", 5, {7, 6}, -1},
      {"falls 5 to 4", -5, {5, 4}, 1},
      {"falls from 9 via 5 to 4", -5, {9, 5, 4}, 2},
      {"rises to 4", -5, {3, 4}, -1},
      {"jumps 6 to 3", -5, {6, 3}, -1},
      // Thresholds at the ends of the int range never fire and never overflow.
      {"largest threshold", INT32_MAX, {0, 1, 2}, -1},
      {"smallest threshold", INT32_MIN, {2, 1, 0}, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    tavrin::set_stop(3, 2, c.threshold);
    int fired = -1;
    for (std::size_t i = 0; i < c.lengths.size(); ++i) {
      tavrin::check_buffer_stop(1, 100);  // another tool set is never watched
      tavrin::check_buffer_stop(2, c.lengths[i]);
      // The request stays up once raised, so only the first index is kept.
      if (engine().loop.stop_request && fired < 0) fired = static_cast<int>(i);
    }
    EXPECT_EQ(fired, c.fires_at);
    engine().loop.stop_request = false;
  }
}

}  // namespace
