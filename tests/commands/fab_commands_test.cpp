// Fab commands and the buffer query on a hand-built fab: range checks with
// their texts, and what each accepted command changes.
#include "api/fab_commands.h"

#include "command_fixture.h"

namespace {

// Tool set t has both a queue and a machine group; group(t) reaches the second so that tests can
// check a command's effect on each side.
class FabCommandTest : public tavrin_test::CommandTest {
 protected:
  tavrin::MachineGroup &group(int t) { return *tavrin::engine().fab.machine_groups[t]; }
};

// Tool set 1 holds one lot in each of classes 0, 1 and 2, so the answer must be 3; tool set 0
// stays empty and shows that lots elsewhere are not counted.
TEST_F(FabCommandTest, BufferSizeCountsAllThreeClasses) {
  buffer_lot(1, 1, 0);
  buffer_lot(2, 1, 1);
  buffer_lot(3, 1, 2);
  EXPECT_EQ(tavrin::get_buffer_size(0), 0);
  EXPECT_EQ(tavrin::get_buffer_size(1), 3);
}

TEST_F(FabCommandTest, BadNumbersAreRefusedWithTheirTexts) {
  struct Case {
    const char *name;
    int result;
    std::string text;
  };
  const std::string toolsets = "Tool sets are available from no. 0 to 1.\nCommand will be ignored.";
  const std::string machines = "Machines are available from no. 0 to 1.\nCommand will be ignored.";
  const std::string counts =
      "1 to 50 machines maybe chosen in each toolset.\nCommand will be ignored.";
  // The commands run while this array is being initialised, and braced initialisers are evaluated
  // in order, so host.messages[i] is the answer to cases[i].
  const Case cases[] = {
      {"buffer of tool set 2", tavrin::get_buffer_size(2),
       "Machines are available from no. 0 to 1"},
      {"buffer of tool set -1", tavrin::get_buffer_size(-1),
       "Machines are available from no. 0 to 1"},
      {"downtime on tool set 2", tavrin::set_maintenance(2, 0, 10), toolsets},
      {"downtime on machine 2", tavrin::set_maintenance(1, 2, 10), machines},
      {"downtime on machine -1", tavrin::set_maintenance(1, -1, 10), machines},
      {"count on tool set -1", tavrin::machine_count(-1, 3), toolsets},
      {"count 0", tavrin::machine_count(0, 0), counts},
      {"count 51", tavrin::machine_count(0, 51), counts},
  };
  // Each refusal must send exactly one message; the assertion also keeps the loop from indexing
  // past the recorded ones.
  ASSERT_EQ(host.messages.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(cases[i].result, -1);
    EXPECT_EQ(host.messages[i].code, TAVRIN_MSG_STATUS);
    EXPECT_EQ(host.messages[i].text, cases[i].text);
  }
  // Only the buffer query also notes its refusal on the console log.
  EXPECT_EQ(console(),
            "\nMachines are available from no. 0 to 1\n"
            "\nMachines are available from no. 0 to 1\n");
  // The refused downtimes aimed at tool set 1 must leave no request on either of its machines.
  for (int m = 0; m < 2; ++m) EXPECT_EQ(group(1).slots[m].manual_downtime, 0);
  EXPECT_EQ(queue(0).params.machines, 2);
}

TEST_F(FabCommandTest, RefusalsAreErrorBoxesOutsideRemoteMode) {
  // SetUp turns remote mode on; with it off, the refusals go to message boxes and the buffer query
  // leaves the console log empty too.
  tavrin::engine().host.remote_mode = false;
  EXPECT_EQ(tavrin::get_buffer_size(5), -1);
  EXPECT_EQ(tavrin::machine_count(0, 51), -1);
  ASSERT_EQ(host.boxes.size(), 2u);
  for (const auto &box : host.boxes) {
    EXPECT_EQ(box.title, "Tavrin Error");
    EXPECT_EQ(box.style, TAVRIN_MB_OK | TAVRIN_MB_ICONERROR);
  }
  EXPECT_EQ(console(), "");
}

TEST_F(FabCommandTest, ManualDowntimeRequestReplacesAWaitingOne) {
  EXPECT_EQ(tavrin::set_maintenance(1, 1, 30), 0);
  EXPECT_EQ(tavrin::set_maintenance(1, 1, 45), 0);
  // The second request overwrites the first: 30 then 45 gives 45, not 75.
  EXPECT_EQ(group(1).slots[1].manual_downtime, 45);
  EXPECT_EQ(group(1).slots[0].manual_downtime, 0);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(FabCommandTest, MachineCountSetsBothSidesAndDrawsOnlyOnChange) {
  // Comparing the generator's state before and after a command shows whether it drew random
  // numbers.
  const auto failure_state = group(0).failure_rng.state();
  EXPECT_EQ(tavrin::machine_count(0, 2), 0);  // the current count
  EXPECT_EQ(group(0).failure_rng.state(), failure_state);
  // 50 and, further down, 1 are the ends of the accepted range; 51 and 0 are refused above.
  EXPECT_EQ(tavrin::machine_count(0, 50), 0);
  EXPECT_EQ(queue(0).params.machines, 50);
  EXPECT_EQ(group(0).params.machines, 50);
  // Growing from 2 to 50 must mark slots 0 to 49 present, not only raise the count.
  for (int m = 0; m < 50; ++m) EXPECT_TRUE(group(0).slots[m].present) << m;
  EXPECT_NE(group(0).failure_rng.state(), failure_state);
  EXPECT_EQ(tavrin::machine_count(0, 1), 0);
  EXPECT_EQ(queue(0).params.machines, 1);
  EXPECT_EQ(group(0).params.machines, 1);
  EXPECT_TRUE(host.messages.empty());
}

}  // namespace
