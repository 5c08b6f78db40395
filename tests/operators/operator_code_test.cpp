// Operator codes GGKMMM: decoding, the set-up of a tool set's operator block
// with its error reports, and the booking of operator minutes and cost events.
#include <optional>

#include "operators/operators_fixture.h"

namespace operators_test {
namespace {

using tavrin::OperatorBlock;

// An empty optional marks an invalid code, while 0 minutes is a valid answer meaning that no
// operator is needed.
struct CodeCase {
  std::int32_t code;
  std::int32_t base_time;
  std::optional<std::int32_t> minutes;  // nothing: invalid
  std::int32_t group;
};

// Code 72030 splits into group 7, kind 2 and the number 030. Kind 1 takes the number as fixed
// minutes, kind 2 as a percentage of the base time, so 90 minutes give 27. The product must be
// formed in a wide type: 999 % of 2000000000 does not fit into 32 bits.
TEST(OperatorCode, DecodesMinutesAndGroup) {
  const CodeCase cases[] = {
      {0, 50, 0, -1},
      {31045, 500, 45, 3},           // 45 fixed minutes, group 3
      {72030, 90, 27, 7},            // 30 % of 90
      {12050, 90, 45, 1},            // (90 * 50) / 100
      {12033, 10, 3, 1},             // integer arithmetic: 330 / 100
      {1030, 0, 30, -1},             // group 0 is no group
      {12000, 90, 0, 1},             // M = 0: no operator, whatever the kind
      {13000, 90, 0, 1},             // ... even an unknown kind
      {13005, 90, std::nullopt, 1},  // kind 3
      {10005, 90, std::nullopt, 1},  // kind 0
      {992999, 100, 999, 99},        // the largest code
      {993001, 100, std::nullopt, -1},
      {-1, 100, std::nullopt, -1},
      {22999, 2000000000, 2147483647, 2},  // a huge percentage saturates
  };
  for (const CodeCase &c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(tavrin::operator_code_minutes(c.code, c.base_time), c.minutes);
    // The group is decoded apart from the minutes: 13005 has an unknown kind but still yields
    // group 1. Codes outside 0 to 992999 yield neither.
    EXPECT_EQ(tavrin::operator_code_group(c.code), c.group);
  }
}

// The operator block of one tool set as its row hands it over (code, nominal time).
OperatorBlock block_of(std::initializer_list<std::pair<std::int32_t, std::int32_t>> entries) {
  // Entries that the list leaves out stay zero, which reads as no operator. The list must not be
  // longer than the block.
  OperatorBlock block{};
  std::size_t k = 0;
  for (auto [code, time] : entries) {
    block[k].code = code;
    block[k].time = time;
    ++k;
  }
  return block;
}

TEST_F(OperatorModelTest, SetupPrecomputesMinutesAndFlagsWorkNeedingOperators) {
  tavrin::engine().config.operators_on = true;
  // The position in the list decides the kind of work, so the order has to follow the kOp
  // constants. The second number is the nominal time that percentages refer to: 22050 with 30
  // gives 15 minutes.
  OperatorBlock block = block_of({{11010, 5},
                                  {22050, 30},
                                  {0, 10},
                                  {1030, 120},
                                  {12000, 60},
                                  {52010, 200},
                                  {31005, 15},
                                  {31005, 25},
                                  {82050, 90}});
  tavrin::setup_operator_block(block, 2);
  // Being required depends on the minutes, not on the group. The fourth entry has no group but 30
  // minutes and is required; the fifth has group 1 but 0 minutes and is not.
  const std::int32_t minutes[] = {10, 15, 0, 30, 0, 20, 5, 5, 45};
  const std::int32_t groups[] = {1, 2, -1, -1, 1, 5, 3, 3, 8};
  const bool required[] = {true, true, false, true, false, true, true, true, true};
  for (std::size_t k = 0; k < block.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(block[k].minutes, minutes[k]);
    EXPECT_EQ(block[k].group, groups[k]);
    EXPECT_EQ(block[k].required, required[k]);
  }
  EXPECT_TRUE(host_.messages.empty());
  EXPECT_TRUE(host_.boxes.empty());

  // A second set-up of the same block overwrites the flags of the first, so a changed switch takes
  // effect after the set-up is repeated.
  tavrin::engine().config.operators_on = false;
  tavrin::setup_operator_block(block, 2);
  for (const auto &entry : block) EXPECT_FALSE(entry.required);
}

TEST_F(OperatorModelTest, InvalidCodesAreReportedPerEntryAndNeedNoOperator) {
  tavrin::engine().config.operators_on = true;
  // The setup code stands in two entries (both setup times) and is reported for each.
  OperatorBlock machine_side = block_of(
      {{993001, 5}, {0, 0}, {0, 0}, {13005, 60}, {0, 0}, {0, 0}, {44444, 10}, {44444, 20}});
  // Copied before the set-up, so both sides start from the same raw codes and report on their own.
  // Four bad entries on two sides make the eight boxes.
  OperatorBlock queue_side = machine_side;
  tavrin::setup_operator_block(machine_side, 4);
  tavrin::setup_operator_block(queue_side, 4);

  const std::string setup_error = "Error in operator code 44444 in toolset no. 4!";
  ASSERT_EQ(host_.boxes.size(), 8u);
  const std::string expected[] = {"Error in operator code 993001 in toolset no. 4!",
                                  "Error in operator code 13005 in toolset no. 4!", setup_error,
                                  setup_error};
  for (std::size_t i = 0; i < host_.boxes.size(); ++i) {
    EXPECT_EQ(host_.boxes[i].text, expected[i % 4] + "\n Set to: no operator required.");
    EXPECT_EQ(host_.boxes[i].title, "Error in libtavrin.so");
    EXPECT_EQ(host_.boxes[i].style, TAVRIN_MB_OK | TAVRIN_MB_ICONERROR);
  }
  // These positions hold the invalid codes. They are turned into entries without work, so later
  // bookings have nothing to charge.
  for (std::size_t k : {0u, 3u, 6u, 7u}) {
    EXPECT_FALSE(machine_side[k].required);
    EXPECT_EQ(machine_side[k].minutes, 0);
  }
  // The group of an invalid kind is still filled in, so a group alone does not show that work is
  // needed.
  EXPECT_EQ(machine_side[3].group, 1);

  tavrin::engine().host.remote_mode = true;
  // The set-up keeps the raw codes, so running it again on the same block finds and reports the
  // same four errors.
  tavrin::setup_operator_block(queue_side, 4);
  ASSERT_EQ(host_.texts(TAVRIN_MSG_STATUS).size(), 4u);
  // The status text is one line, without the break that the message box has before "Set to".
  EXPECT_EQ(host_.texts(TAVRIN_MSG_STATUS)[1],
            "Error in operator code 13005 in toolset no. 4! Set to: no operator required.");
}

// The block is set up with operators switched on, and cost counting is left to the tests that need
// it. A test that changes the operator switch has to set up the block again, because the flags are
// stored in the block.
class BookingTest : public OperatorModelTest {
 protected:
  void SetUp() override {
    OperatorModelTest::SetUp();
    tavrin::engine().config.operators_on = true;
    block_ = block_of({{11010, 5},
                       {11004, 8},
                       {22050, 10},
                       {1030, 120},
                       {31020, 60},
                       {31025, 90},
                       {42010, 15},
                       {42010, 25},
                       {12050, 90}});
    tavrin::setup_operator_block(block_, 0);
  }
  std::map<std::int32_t, std::int64_t> demand() const {
    return tavrin::engine().operator_model.operator_demand;
  }
  OperatorBlock block_;
};

TEST_F(BookingTest, BooksPrecomputedOrActualMinutesOnTheEntrysGroup) {
  // The extra minutes are added to each booking that has minutes of its own: a fixed repair of 30
  // is booked as 32.
  tavrin::engine().operator_model.extra_minutes = 2;
  sim_time = 10;
  tavrin::book_operator_work(block_, tavrin::kOpRepair, 500, 7);    // fixed 30
  tavrin::book_operator_work(block_, tavrin::kOpRepair, 9, 7);      // fixed 30
  tavrin::book_operator_work(block_, tavrin::kOpProcess, 90, 7);    // 50 % of 90
  tavrin::book_operator_work(block_, tavrin::kOpPreDelay, 999, 7);  // precomputed 10
  tavrin::book_operator_work(block_, tavrin::kOpMaint1, 999, 7);    // precomputed 20
  tavrin::book_operator_work(block_, tavrin::kOpTransport, 40, 7);  // 50 % of the unload time
  tavrin::book_operator_work(block_, tavrin::kOpSetup1, 30, 7);     // 10 % of 30
  tavrin::book_operator_work(block_, tavrin::kOpSetup2, 30, 7);     // never booked
  // Half of 1 minute is cut to 0. Nothing is booked then, not even the two extra minutes.
  tavrin::book_operator_work(block_, tavrin::kOpTransport, 1, 7);   // 0 minutes: nothing
  // Per group: -1 gets two repairs of 30 + 2, group 1 gets 45 + 2 and 10 + 2, group 2 gets 20 + 2
  // for the transport, group 3 gets 20 + 2 for maintenance, and group 4 gets 3 + 2 for the setup.
  const std::map<std::int32_t, std::int64_t> expected{
      {-1, 32 + 32}, {1, 47 + 12}, {2, 22}, {3, 22}, {4, 5}};
  EXPECT_EQ(demand(), expected);
}

TEST_F(BookingTest, NothingIsBookedBeforeTheUseStart) {
  tavrin::engine().config.use_start = 100;
  sim_time = 99;
  tavrin::book_operator_work(block_, tavrin::kOpRepair, 10, 7);
  EXPECT_TRUE(demand().empty());
  // The start minute is included, so the second booking goes through with its fixed 30 minutes.
  sim_time = 100;
  tavrin::book_operator_work(block_, tavrin::kOpRepair, 10, 7);
  EXPECT_EQ(demand(), (std::map<std::int32_t, std::int64_t>{{-1, 30}}));
}

TEST_F(BookingTest, MachineWorkCountsCostEventsForTheFabAndTheLot) {
  tavrin::engine().config.cost_on = true;
  tavrin::engine().lots.lot_map[7] = tavrin::LotRecord{};
  sim_time = 5;
  // Runs through the nine kinds of work in block order. Three of them leave the cost counters
  // alone, which gives 6.
  for (int k = 0; k < 9; ++k) tavrin::book_operator_work(block_, k, 60, 7);
  // Charged: delays, repair, maintenance 1, setup, processing; not the
  // transport (queue side), the second maintenance or the second setup entry.
  EXPECT_EQ(tavrin::engine().cost_events.fab_cost_events, 6);
  EXPECT_EQ(tavrin::engine().lots.lot_map[7].lot_cost_events, 6);

  // The fab counter grows with each of these three calls, from 6 to 9, whether or not the number
  // belongs to a lot in the map.
  tavrin::book_operator_work(block_, tavrin::kOpProcess, 60, -3);  // a batch
  tavrin::book_operator_work(block_, tavrin::kOpRepair, 60, 0);    // no lot
  tavrin::book_operator_work(block_, tavrin::kOpRepair, 60, 8);    // a lot gone from the map
  EXPECT_EQ(tavrin::engine().cost_events.fab_cost_events, 9);
  // Booking for lot 8 must not create a map entry, as a careless access with square brackets
  // would.
  EXPECT_EQ(tavrin::engine().lots.lot_map.size(), 1u);
}

TEST_F(BookingTest, NoCostEventsWithoutOperatorsOrWithoutCostCounting) {
  tavrin::engine().lots.lot_map[7] = tavrin::LotRecord{};
  tavrin::book_operator_work(block_, tavrin::kOpProcess, 60, 7);  // cost counting off
  tavrin::engine().config.cost_on = true;
  tavrin::engine().config.operators_on = false;
  // Repeating the set-up turns the switched-off operators into cleared flags in the block.
  tavrin::setup_operator_block(block_, 0);
  tavrin::book_operator_work(block_, tavrin::kOpProcess, 60, 7);  // nothing required
  EXPECT_EQ(tavrin::engine().cost_events.fab_cost_events, 0);
  EXPECT_EQ(tavrin::engine().lots.lot_map[7].lot_cost_events, 0);
  // The 30 minutes are half of 60 from the first call: demand is booked without cost counting. The
  // second call adds neither minutes nor an event.
  EXPECT_EQ(demand(), (std::map<std::int32_t, std::int64_t>{{1, 30}}));
}

TEST_F(BookingTest, AMaintenanceEndingAtTheUseStartCountsOneCostEvent) {
  tavrin::engine().config.cost_on = true;
  tavrin::engine().config.use_start = 50;
  // One minute before the start the maintenance leaves no cost event; at minute 50 the same call
  // counts one.
  sim_time = 49;
  tavrin::book_operator_work(block_, tavrin::kOpMaint1, 60, 7);
  EXPECT_EQ(tavrin::engine().cost_events.fab_cost_events, 0);
  sim_time = 50;
  tavrin::book_operator_work(block_, tavrin::kOpMaint1, 60, 7);
  EXPECT_EQ(tavrin::engine().cost_events.fab_cost_events, 1);
}

}  // namespace
}  // namespace operators_test
