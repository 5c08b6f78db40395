// Lot and product snapshot reports: file names, layout byte for byte, state
// words, and the failure paths.
#include "stats/snapshot_reports.h"

#include "engine_reset.h"
#include "frame/engine_state.h"
#include "output/write_failure_support.h"
#include "test_support.h"

namespace {

using tavrin_test::read_file;

// The tests fill the engine's global state by hand (clock, lot table, output base name), call one
// print function, then compare the file it wrote and the messages held by the recording host. No
// simulation runs, so a row depends only on the values a test stores.
class SnapshotReportTest : public tavrin_test::ScratchDirTest {
 protected:
  // The host settings come after fresh_engine(), so nothing that call does to the engine can undo
  // them. Remote mode is the default here because failures then arrive as status messages; one
  // test switches it off to get a message box.
  void SetUp() override {
    ScratchDirTest::SetUp();
    tavrin_test::fresh_engine();
    tavrin::engine().host.remote_mode = true;
    tavrin::engine().host.host_window = host.handle;
  }
  // The engine outlives the fixture, while the recording host is a member of it. The window handle
  // is therefore cleared before the host is destroyed, or the engine would keep a handle to a host
  // that is gone.
  void TearDown() override {
    tavrin::engine().host.host_window = nullptr;
    ScratchDirTest::TearDown();
  }
  // Builds one lot table entry. Wafers are fixed at 25, which is why each row of the full lot
  // report shows 25.
  static tavrin::LotStatus status(std::int32_t start, std::int32_t prio, std::int32_t process,
                                  std::int32_t product, std::int32_t step, std::int32_t toolset,
                                  float flow, std::int32_t rework = 0) {
    tavrin::LotStatus s;
    s.start = start;
    s.prio = prio;
    s.process = process;
    s.product = product;
    s.wafers = 25;
    s.step = step;
    s.toolset = toolset;
    s.flow_factor = flow;
    s.rework = rework;
    return s;
  }
  // GoogleTest builds a new fixture object for each test, so the recorded messages and boxes start
  // empty.
  tavrin_test::RecordingHost host;
};

// An empty lot table still counts as success for this report, whereas the product report answers
// -1 when it finds no lot.
TEST_F(SnapshotReportTest, LotReportAtMinuteZeroHasOnlyHeadings) {
  ASSERT_EQ(tavrin::print_lot_stat(), 0);
  EXPECT_EQ(read_file("tavrin_0.lstat"),
            "Lot status after simulating for \n0\nminutes:\n\n"
            "Lot\tStart\tPrio\tProcess\tProduct\tWafers\tAttrib\tStep\tToolset\tFlow F.\tRework\n");
}

// The sign of the step depends on the location: -5 with a stored lot is printed as 5, but -6 at
// tool set 2 stays -6. The flow factors are exact in binary, so 2.0f prints as 2 and 1.25f as
// 1.25.
TEST_F(SnapshotReportTest, LotReportWritesEveryLotWithStateWords) {
  sim_time = 1440;
  tavrin::engine().config.out_base = "run";
  tavrin::engine().lots.lot_status[12] = status(300, 1, 3, 2, 4, 7, 2.5f);
  tavrin::engine().lots.lot_status[13] = status(310, 0, 3, 2, -5, tavrin::kLocationStored, 2.0f);
  tavrin::engine().lots.lot_status[14] = status(320, 2, 4, 1, -6, 2, 5.5f, 4007);
  tavrin::engine().lots.lot_status[15] = status(330, 0, 4, 1, -9, tavrin::kLocationReady, 1.25f);
  tavrin::engine().lots.lot_status[16] = status(340, 0, 4, 1, -2, tavrin::kLocationScrap, 1.0f);
  tavrin::engine().lots.lot_status[0] = status(0, 0, 0, 0, 0, 0, 1.0f);
  ASSERT_EQ(tavrin::print_lot_stat(), 0);
  EXPECT_EQ(read_file("run_1440.lstat"),
            "Lot status after simulating for \n1440\nminutes:\n\n"
            "Lot\tStart\tPrio\tProcess\tProduct\tWafers\tAttrib\tStep\tToolset\tFlow F.\tRework\n"
            "12\t300\t1\t3\t2\t25\t0\t4\t7\t2.5\t0\n"
            "13\t310\t0\t3\t2\t25\t0\t5\tstored\t2\t0\n"
            "14\t320\t2\t4\t1\t25\t0\t-6\t2\t5.5\t4007\n"
            "15\t330\t0\t4\t1\t25\t0\t9\tready\t1.25\t0\n"
            "16\t340\t0\t4\t1\t25\t0\t2\tscrap\t1\t0\n");
  // Printing removes the entry for lot 0 from the table itself, beyond leaving out its row.
  EXPECT_EQ(tavrin::engine().lots.lot_status.contains(0), false);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(SnapshotReportTest, SameMinuteReplacesDifferentMinuteAddsFile) {
  tavrin::engine().lots.lot_status[1] = status(4, 0, 1, 1, 0, 0, 6.0f);
  sim_time = 10;
  ASSERT_EQ(tavrin::print_lot_stat(), 0);
  tavrin::engine().lots.lot_status.erase(1);
  ASSERT_EQ(tavrin::print_lot_stat(), 0);
  // The leading newline ties the search to the start of a row, so the minute 10 in the heading
  // cannot match.
  EXPECT_EQ(read_file("tavrin_10.lstat").find("\n1\t"), std::string::npos);
  sim_time = 11;
  ASSERT_EQ(tavrin::print_lot_stat(), 0);
  EXPECT_TRUE(std::filesystem::exists("tavrin_10.lstat"));
  EXPECT_TRUE(std::filesystem::exists("tavrin_11.lstat"));
}

TEST_F(SnapshotReportTest, ProductReportListsOnlyThatProduct) {
  sim_time = 500;
  tavrin::engine().lots.lot_status[3] = status(100, 0, 7, 2, 3, 1, 4.0f);
  // Product 9 must not appear in the report for product 2.
  tavrin::engine().lots.lot_status[4] = status(110, 1, 7, 9, 1, 0, 4.0f);
  tavrin::engine().lots.lot_status[5] =
      status(120, 2, 8, 2, -4, tavrin::kLocationStored, 2.5f, 8001);
  int32_t product = 2;
  ASSERT_EQ(tavrin::print_product_stat(product), 0);
  EXPECT_EQ(read_file("tavrin_500.pstat"),
            "Lot status with product no. 2 after simulating for 500 minutes:\n\n"
            "Lot\tStart\tPrio\tProcess\tStep\tToolset\tFlow F.\tRework\n"
            "3\t100\t0\t7\t3\t1\t4\t0\n"
            "5\t120\t2\t8\t4\tstored\t2.5\t8001\n");
}

// Lot 3 belongs to product 2, so the table is not empty and the failure comes from the filter. The
// file keeps its headings and ends with the message, without a final newline.
TEST_F(SnapshotReportTest, ProductWithoutLotsWritesTheMessageAndFails) {
  sim_time = 7;
  tavrin::engine().lots.lot_status[3] = status(100, 0, 7, 2, 3, 1, 4.0f);
  ASSERT_EQ(tavrin::print_product_stat(5), -1);
  EXPECT_EQ(read_file("tavrin_7.pstat"),
            "Lot status with product no. 5 after simulating for 7 minutes:\n\n"
            "Lot\tStart\tPrio\tProcess\tStep\tToolset\tFlow F.\tRework\n"
            "\nNo lots with product 5 found!");
  EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS),
            std::vector<std::string>{"No lots with product 5 found!"});
}

TEST_F(SnapshotReportTest, UnopenableFileIsReportedByMode) {
  tavrin::engine().config.out_base = "missing_dir/tavrin";
  ASSERT_EQ(tavrin::print_lot_stat(), -1);
  EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS),
            std::vector<std::string>{"Can't open missing_dir/tavrin_0.lstat"});
  // Outside remote mode the same kind of failure reaches the host as a warning box. Product 1 has
  // no lots either, but the single box shows that the failed open ends the report first.
  tavrin::engine().host.remote_mode = false;
  ASSERT_EQ(tavrin::print_product_stat(1), -1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Tavrin Warning");
  EXPECT_EQ(host.boxes[0].text, "Can't open missing_dir/tavrin_0.pstat");
  EXPECT_EQ(host.boxes[0].style, TAVRIN_MB_OK | TAVRIN_MB_ICONWARNING);
}

TEST_F(SnapshotReportTest, ReportThatDoesNotReachTheDiskFails) {
  // The minute has to agree with the 30 in the linked names, or the reports would go to ordinary
  // files. Lot 3 has product 2, so the product report fails through its write and not for want of
  // lots.
  sim_time = 30;
  tavrin::engine().lots.lot_status[3] = status(100, 0, 7, 2, 3, 1, 4.0f);
  for (const char *name : {"tavrin_30.lstat", "tavrin_30.pstat", "tavrin_30.fstat"}) {
    tavrin_test::link_to_full_device(name);
  }
  EXPECT_EQ(tavrin::print_lot_stat(), -1);
  EXPECT_EQ(tavrin::print_product_stat(2), -1);
  EXPECT_EQ(tavrin::print_fab_stat(), -1);
  EXPECT_EQ(host.texts(TAVRIN_MSG_STATUS),
            (std::vector<std::string>{tavrin_test::no_space_text("tavrin_30.lstat"),
                                      tavrin_test::no_space_text("tavrin_30.pstat"),
                                      tavrin_test::no_space_text("tavrin_30.fstat")}));
}

}  // namespace
