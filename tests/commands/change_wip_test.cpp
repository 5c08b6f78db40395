// The WIP cap command: refusal, the new cap, and its console line and notice.
#include "api/fab_commands.h"
#include "engine_reset.h"
#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "test_support.h"

namespace {

// Each table row drives change_wip once against the shared engine and then reads back the return
// value, the stored cap, the recorded host traffic and console.log. Remote mode decides whether a
// refusal arrives as a status message or as a box, and no_out keeps an accepted change off the
// log. Engine, host and log outlive a row, so the loop resets them before every call.
class ChangeWipTest : public tavrin_test::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    tavrin_test::fresh_engine();
    tavrin::engine().host.host_window = host.handle;
    tavrin::console_log().open("console.log");
  }
  void TearDown() override {
    tavrin::console_log().close();
    // The engine outlives this fixture, so it must not keep the handle of a host that is about to
    // be destroyed.
    tavrin::engine().host.host_window = nullptr;
    ScratchDirTest::TearDown();
  }
  tavrin_test::RecordingHost host;
};

TEST_F(ChangeWipTest, Cases) {
  struct Case {
    int wip;
    bool remote, no_out;
    int result, limit;
    std::vector<std::string> texts;
    std::string log;
    std::size_t boxes;
  };
  const Case cases[] = {
      {0, true, false, -1, 100000, {"WIP must be larger than 0"}, "", 0},
      {-3, false, false, -1, 100000, {}, "", 1},
      {1,
       true,
       false,
       0,
       1,
       {"Wip changed to 1 at 420 minutes."},
       "Wip changed to 1 at 420 minutes.\n",
       0},
      {250, false, true, 0, 250, {"Wip changed to 250 at 420 minutes."}, "", 0},
  };
  sim_time = 420;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.wip);
    host.messages.clear();
    host.boxes.clear();
    tavrin::engine().config.wip_limit = 100000;
    tavrin::engine().config.no_out = c.no_out;
    tavrin::engine().host.remote_mode = c.remote;
    tavrin::console_log().close();
    // Truncating leaves only this row's output: without it the no_out row would still read the
    // line written for cap 1.
    tavrin::console_log().open("console.log", std::ios::trunc);
    EXPECT_EQ(tavrin::change_wip(c.wip), c.result);
    tavrin::console_log().flush();
    EXPECT_EQ(tavrin::engine().config.wip_limit, c.limit);
    EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS), c.texts);
    EXPECT_EQ(tavrin_test::read_file("console.log"), c.log);
    ASSERT_EQ(host.boxes.size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(host.boxes[0].text, "WIP must be larger than 0");
    }
  }
}

}  // namespace
