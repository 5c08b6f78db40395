// The lot output's shortcuts of minutes without news: a token is recorded
// only when the transfer handed over a different one, and the status line is
// written at each new percent, also when the total time or the percent is set
// anew between minutes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/reporting.h"
#include "stats/running_stats.h"
#include "test_support.h"
#include "unit_fab.h"

namespace core_test {
namespace {

using namespace tavrin;

class LotExitTest : public tavrin_test::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    tavrin_test::fresh_engine();
    console_log().open("console.log");
    build_fab({UnitToolset()});
    engine().config.no_out = false;
  }
  void TearDown() override {
    console_log().close();
    ScratchDirTest::TearDown();
  }
  LotExit &exit() { return engine().fab.lot_exit; }
};

TEST_F(LotExitTest, AHandedOverTokenIsRecordedOnceAndAnotherOneAfterIt) {
  add_run_sheet(1, {{0, 0, 0}});  // step 1 is the end marker
  const auto lot = [](std::int32_t number) { return LotToken{10, 0, number, 1, 1, 0, 0, 25}; };
  for (const std::int32_t number : {5, 6, 7}) add_lot(number);
  // Per minute: the token handed over before it (lot 0: none), and the lots
  // recorded by then.
  struct Minute {
    std::int32_t handed_over;
    std::size_t recorded;
  };
  const std::vector<Minute> minutes = {{5, 1}, {0, 1}, {0, 1}, {5, 1}, {6, 2}, {0, 2}, {7, 3}};
  std::int32_t m = 20;
  for (const Minute &minute : minutes) {
    if (minute.handed_over != 0) exit().hand_over(lot(minute.handed_over));
    sim_time = ++m;
    exit().end_minute(sim_time);
    EXPECT_EQ(engine().stats.finished_lots.size(), minute.recorded) << "minute " << m;
  }
}

TEST_F(LotExitTest, TheStatusLineComesAtEachNewPercentAsTheFirstCallComputedIt) {
  // The percents a status line is written for, as the lot output once found
  // them by dividing in every minute.
  std::vector<std::int32_t> expected;
  std::int32_t percent_seen = 0;
  const auto minute = [&](std::int32_t now, std::int32_t total) {
    if (total > 0 && std::int64_t{now} * 100 / total > percent_seen) {
      percent_seen = static_cast<std::int32_t>(std::int64_t{now} * 100 / total);
      expected.push_back(percent_seen);
    }
    exit().end_minute(now);
  };
  exit().total_time = 0;
  for (std::int32_t now = 0; now < 50; ++now) minute(now, 0);
  exit().total_time = 1234;
  for (std::int32_t now = 50; now < 700; ++now) minute(now, 1234);
  // Set anew between minutes: a shorter total time, then a percent put back.
  exit().total_time = 900;
  for (std::int32_t now = 700; now < 800; ++now) minute(now, 900);
  exit().set_last_percent(percent_seen = 40);
  for (std::int32_t now = 800; now < 1000; ++now) minute(now, 900);

  console_log().flush();
  const std::string log = tavrin_test::read_file("console.log");
  std::vector<std::int32_t> written;
  for (std::size_t at = log.find("status = "); at != std::string::npos;
       at = log.find("status = ", at + 1))
    written.push_back(std::stoi(log.substr(at + 9)));
  EXPECT_EQ(written, expected);
  EXPECT_GT(expected.size(), 80u);
}

}  // namespace
}  // namespace core_test
