// Whole runs of a small model with four tool sets and two products: plausible
// cycle times, bounded WIP, and the same results for the same seed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core_fixture.h"

namespace core_test {
namespace {

using namespace tavrin;
namespace fs = std::filesystem;

void copy_small_fab(const fs::path &to) {
  fs::create_directories(to);
  for (const auto &entry : fs::directory_iterator(tavrin_test::fixture("core/fixtures/small_fab")))
    fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing);
}

class SmallFabTest : public CoreRunTest {
 protected:
  void SetUp() override {
    CoreRunTest::SetUp();
    copy_small_fab("in");
  }
};

TEST_F(SmallFabTest, DeliversLotsNoFasterThanTheirRawProcessTimesWithBoundedWip) {
  ASSERT_EQ(init("-t 200000 -no_out"), 0);
  std::int32_t max_wip = 0;
  for (int chunk = 0; chunk < 100; ++chunk) {
    ASSERT_EQ(sim(1000), 1000);
    max_wip = std::max(max_wip, tavrin_get_wip());
  }
  ASSERT_GT(engine().stats.finished_lots.size(), 300u);
  // Every released lot (all but the prepared next one) is delivered or still in the fab.
  EXPECT_EQ(
      static_cast<std::int32_t>(engine().stats.finished_lots.size()) + engine().lots.wip_count,
      engine().fab.lot_starter.lot_counter - 1);
  for (const FinishedLot &lot : engine().stats.finished_lots) {
    const std::int32_t raw = engine().model.raw_process_times[static_cast<std::size_t>(
        engine().model.process_index[lot.proc])];
    EXPECT_GE(lot.dur, raw) << "lot " << lot.lot;
    EXPECT_EQ(lot.dur, lot.stop - lot.start);
  }
  EXPECT_GT(
      engine().model.raw_process_times[static_cast<std::size_t>(engine().model.process_index[1])],
      0);
  EXPECT_LT(max_wip, 40);
  EXPECT_GT(queue(3).reworks, 0);
  EXPECT_EQ(tavrin_get_out_lot_count(), static_cast<int>(engine().stats.finished_lots.size()));
}

// A lot that leaves the fab keeps a packed final status, which the queries and
// the lot report still answer from; only the lots in the fab keep a full entry.
TEST_F(SmallFabTest, DeliveredLotsKeepTheirFinalStatus) {
  ASSERT_EQ(init("-t 50000"), 0);
  ASSERT_EQ(sim(50000), 50000);
  const LotStatusTable &statuses = engine().lots.lot_status;
  ASSERT_GT(engine().stats.finished_lots.size(), 64u);
  EXPECT_EQ(statuses.settled_count(), engine().stats.finished_lots.size());
  EXPECT_EQ(statuses.size() - statuses.settled_count(),
            static_cast<std::size_t>(engine().lots.wip_count));
  for (const FinishedLot &lot : engine().stats.finished_lots) {
    std::int32_t number = lot.lot;
    EXPECT_EQ(tavrin_find_lot(&number), kLocationReady) << lot.lot;
    EXPECT_EQ(statuses.find(lot.lot)->start, lot.start) << lot.lot;
  }
  ASSERT_EQ(tavrin_print_lot_stat(), 0);
  const std::string report = tavrin_test::read_file("out/tavrin_50000.lstat");
  std::size_t lines = 0;
  for (const char c : report) lines += c == '\n' ? 1 : 0;
  EXPECT_EQ(lines, 5 + statuses.size());  // the heading lines, then a line per lot started
}

// Runs the small fab in a child process in `dir` and leaves its ".out" there.
void run_in_child(const fs::path &dir, int seed) {
  const pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    fs::current_path(dir);
    copy_small_fab("in");
    std::int32_t remote = 1;
    const std::string line =
        "-in_dir in -out_dir out -in_strt lots.strt -t 50000 -cont_out "
        "-set_rand " +
        std::to_string(seed);
    TavrinHostWindow *none = nullptr;
    tavrin_test::fresh_engine();  // the child's run is a load of its own
    if (tavrin_init(&none, line.c_str(), "", "", &remote) != 0) _exit(2);
    std::int32_t minutes = 49999;
    if (tavrin_sim(&minutes, "") != 49999) _exit(3);
    tavrin_undo_init();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
}

class Determinism : public tavrin_test::ScratchDirTest {};

TEST_F(Determinism, TheSameSeedGivesTheSameLotsAndAnotherSeedOtherLots) {
  for (const char *dir : {"a", "b", "c"}) fs::create_directories(dir);
  run_in_child("a", 11);
  run_in_child("b", 11);
  run_in_child("c", 12);
  const std::string a = tavrin_test::read_file("a/out/tavrin.out");
  EXPECT_GT(std::count(a.begin(), a.end(), '\n'), 50);
  EXPECT_EQ(a, tavrin_test::read_file("b/out/tavrin.out"));
  EXPECT_NE(a, tavrin_test::read_file("c/out/tavrin.out"));
}

}  // namespace
}  // namespace core_test
