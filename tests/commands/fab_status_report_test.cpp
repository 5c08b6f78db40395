// The fab status report, from the tool sets' view of their machines.
#include "command_fixture.h"
#include "stats/snapshot_reports.h"

namespace {

class FabStatusReportTest : public tavrin_test::CommandTest {};

TEST_F(FabStatusReportTest, CountsMachinesAsTheToolSetSeesThem) {
  sim_time = 1440;
  tavrin::engine().lots.wip_count = 6;
  tavrin::ToolsetQueue &first = queue(0);
  first.params.machines = 4;
  first.down = {};
  first.free = {};
  first.down[1] = true;
  first.free[1] = true;  // a down machine is not counted as free
  first.free[2] = true;
  first.free[7] = true;  // beyond the machine count: not looked at
  buffer_lot(1, 0, 0);
  buffer_lot(2, 0, 1);
  tavrin::engine().fab.machine_groups[0]->setups = 3;
  queue(1).free = {true, true};
  buffer_lot(3, 1, 2);
  ASSERT_EQ(tavrin::print_fab_stat(), 0);
  EXPECT_EQ(tavrin_test::read_file("tavrin_1440.fstat"),
            "Factory status after 1440 minutes:\n\nWIP is 6 lots.\n\n"
            "toolset\ttools\tin use\tdown\tbuffer\tsetups\n"
            "0\t4\t2\t1\t2\t3\t\n"
            "1\t2\t0\t0\t1\t0\t\n\n");
}

TEST_F(FabStatusReportTest, UnopenableFileIsReported) {
  tavrin::engine().config.out_base = "no_dir/fab";
  EXPECT_EQ(tavrin::print_fab_stat(), -1);
  EXPECT_EQ(statuses(), std::vector<std::string>{"Can't open no_dir/fab_300.fstat"});
}

}  // namespace
