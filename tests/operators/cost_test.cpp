// The cost file, its console lines and its bad rows, and the host's cost query.
#include "operators/operators_fixture.h"

namespace operators_test {
namespace {

// Both the fixture files and the files written by the tests are reached through the configured
// path, which has to be set before read_cost_file() is called.
class CostFileTest : public OperatorModelTest {
 protected:
  void use_cost_file(const std::string &name) {
    tavrin::engine().config.cost_file = fixture("operators/fixtures/" + name).string();
  }
};

TEST_F(CostFileTest, ReadsTheHeaderValuesAndTheRows) {
  use_cost_file("plant.main.cost");
  tavrin::read_cost_file();
  const tavrin::CostTable &table = tavrin::engine().cost_table;
  EXPECT_EQ(table.row_count, 2);
  EXPECT_EQ(table.line4, 2628000);
  EXPECT_EQ(table.line6, 1200);
  EXPECT_EQ(table.line8, 0);
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(table.rows[1].column1, 11);
  EXPECT_FLOAT_EQ(table.rows[1].column2, 12.5f);
  EXPECT_EQ(table.rows[1].column6, 10);
  EXPECT_FLOAT_EQ(table.rows[0].column2, 2.75f);
  // The loading line repeats the row count and the three header values as they were taken from the
  // file.
  EXPECT_EQ(console(), "Cost data loaded: 2 3 2628000 1200 0\n");
  EXPECT_FALSE(tavrin::engine().life.init_error);
}

TEST_F(CostFileTest, RowsFollowTheirScanFormat) {
  // The decimal takes at most four characters; what follows it is the next number.
  write_file("format.cost", "a\n1\nb\n\nc\n\nd\n\ne\n7 10 123.45 3 4 5 6\n");
  // Of 123.45 the decimal takes "123.", which leaves 45 for column3. The later numbers move up by
  // one: 3, 4 and 5 fill column4 to column6, and the 6 is left over. The leading 7 is not stored
  // in column1, which would be 10.
  tavrin::engine().config.cost_file = "format.cost";
  tavrin::read_cost_file();
  ASSERT_EQ(tavrin::engine().cost_table.rows.size(), 1u);
  const tavrin::CostRow &row = tavrin::engine().cost_table.rows[0];
  EXPECT_FLOAT_EQ(row.column2, 123.0f);
  EXPECT_EQ(row.column3, 45);
  EXPECT_EQ(row.column6, 5);
}

TEST_F(CostFileTest, ARowCountOfZeroOrNoneReadsNoRows) {
  // Zero, an empty line, a fraction cut to 0 and a negative number all end as a row count of 0.
  for (const char *line2 : {"0", "", "0.9", "-4"}) {
    SCOPED_TRACE(line2);
    // Creating the models anew puts the defaults back, so a pass cannot inherit values from the
    // one before.
    tavrin::create_operator_and_cost_models();
    write_file("empty.cost", std::string("Cost data\n") + line2 + "\n");
    tavrin::engine().config.cost_file = "empty.cost";
    tavrin::read_cost_file();
    EXPECT_EQ(tavrin::engine().cost_table.row_count, 0);
    EXPECT_TRUE(tavrin::engine().cost_table.rows.empty());
    // The text ends after its second line, so the header values keep their defaults.
    EXPECT_EQ(tavrin::engine().cost_table.line4, 2628000);
    EXPECT_EQ(tavrin::engine().cost_table.line6, 1000);
  }
  EXPECT_EQ(console(),
            "Cost data loaded: 0 -6 2628000 1000 0\nCost data loaded: 0 -6 2628000 1000 0\n"
            "Cost data loaded: 0 -6 2628000 1000 0\nCost data loaded: 0 -6 2628000 1000 0\n");
  EXPECT_FALSE(tavrin::engine().life.init_error);
}

TEST_F(CostFileTest, MissingCostFileIsReportedAndDefaultsStay) {
  tavrin::engine().host.remote_mode = true;
  tavrin::engine().config.cost_file = "plant.cost";
  tavrin::read_cost_file();
  EXPECT_EQ(host_.texts(TAVRIN_MSG_STATUS), std::vector<std::string>{"Could not open plant.cost!"});
  EXPECT_EQ(console(), "\nCould not open plant.cost.\nDefault values will be used!\n");
  EXPECT_EQ(tavrin::engine().cost_table.line4, 2628000);
  // The cost file is optional: its absence is reported, but the initialisation does not fail.
  EXPECT_FALSE(tavrin::engine().life.init_error);
}

struct BadRowCase {
  const char *file;
  int row;
  int line;
};

// In remote mode a bad row fails the initialisation instead of ending the host.
TEST_F(CostFileTest, BadOrMissingRowFailsTheInitialisationInRemoteMode) {
  // Both files announce three rows. One has a second row that is too short, the other has no
  // second row; the report is the same for both.
  for (const BadRowCase &c :
       {BadRowCase{"cost_short_row.cost", 2, 11}, BadRowCase{"cost_missing_rows.cost", 2, 11}}) {
    SCOPED_TRACE(c.file);
    host_.messages.clear();
    // The flag stays set once a row has failed, so it is cleared before the next file.
    tavrin::engine().life.init_error = false;
    tavrin::engine().host.remote_mode = true;
    use_cost_file(c.file);
    tavrin::read_cost_file();
    EXPECT_TRUE(tavrin::engine().life.init_error);
    EXPECT_EQ(host_.texts(TAVRIN_MSG_STATUS),
              std::vector<std::string>{"Error in cost file " + tavrin::engine().config.cost_file +
                                       ": row " + std::to_string(c.row) + " (line " +
                                       std::to_string(c.line) + ") does not hold seven numbers!"});
  }
  // The console is not emptied in the loop and therefore holds the lines of both files in order.
  EXPECT_EQ(console(),
            "Cost data loaded: 3 4 2628000 1000 0\nerror\n"
            "Cost data loaded: 3 2 2628000 1000 9\nerror\n");
}

TEST_F(CostFileTest, BadRowEndsTheHostProcessInMessageBoxMode) {
  use_cost_file("cost_short_row.cost");
  // The call runs in a child process, so its exit does not end the test program. The console text
  // checked afterwards was written by that child.
  EXPECT_EXIT(tavrin::read_cost_file(), testing::ExitedWithCode(255), "");
  EXPECT_EQ(console(), "Cost data loaded: 3 4 2628000 1000 0\nerror\n");
}

TEST_F(CostFileTest, NoOutKeepsBothConsoleLinesOut) {
  tavrin::engine().config.no_out = true;
  tavrin::engine().host.remote_mode = true;
  use_cost_file("cost_short_row.cost");
  tavrin::read_cost_file();
  // Silencing the console does not silence the failure: the bad row still sets the error flag.
  EXPECT_TRUE(tavrin::engine().life.init_error);
  EXPECT_EQ(console(), "");
}

// Lots 4 and 5 are entered in both the lot map and the status table, so the query knows them
// before an event has been counted.
class CostQueryTest : public OperatorModelTest {
 protected:
  // The query takes a pointer to the lot number; the parameter is a local copy whose address stays
  // valid during the call.
  static int get_cost(std::int32_t lot) { return tavrin_get_cost(&lot); }
  void SetUp() override {
    OperatorModelTest::SetUp();
    tavrin::engine().config.cost_on = true;
    for (std::int32_t lot : {4, 5}) {
      tavrin::engine().lots.lot_map[lot] = tavrin::LotRecord{};
      tavrin::engine().lots.lot_status[lot] = tavrin::LotStatus{};
    }
  }
};

TEST_F(CostQueryTest, AnswersForTheFabAndForKnownLots) {
  EXPECT_EQ(get_cost(0), 0);
  // Lot 0 asks for the total of the fab. Three events of lot 4 and one of -2, which belongs to no
  // single lot, make 4.
  for (int i = 0; i < 3; ++i) tavrin::count_cost_event(4);
  tavrin::count_cost_event(-2);
  EXPECT_EQ(get_cost(0), 4);
  EXPECT_EQ(get_cost(4), 3);
  EXPECT_EQ(tavrin::engine().lots.lot_map[4].lot_cost_events, 3);
  // A known lot without events answers 0, which keeps it apart from the -1 of an unknown lot.
  EXPECT_EQ(get_cost(5), 0);
  // A lot that has left the fab keeps its count.
  tavrin::engine().lots.lot_map.erase(4);
  // Just the lot map entry was removed; the status table still has lot 4.
  EXPECT_EQ(get_cost(4), 3);
  EXPECT_TRUE(host_.boxes.empty());
  EXPECT_EQ(tavrin_get_cost(nullptr), -1);
}

TEST_F(CostQueryTest, UnknownLotIsReportedAsAWarning) {
  EXPECT_EQ(get_cost(99), -1);
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(host_.boxes[0].text, "Lot no. 99 not available!");
  EXPECT_EQ(host_.boxes[0].title, "Tavrin Warning");
  EXPECT_EQ(host_.boxes[0].style, TAVRIN_MB_OK | TAVRIN_MB_ICONWARNING);

  // The same text goes out as a status message in remote mode. A negative number is looked up like
  // a lot and is not taken for the fab.
  tavrin::engine().host.remote_mode = true;
  EXPECT_EQ(get_cost(-7), -1);
  EXPECT_EQ(host_.texts(TAVRIN_MSG_STATUS), std::vector<std::string>{"Lot no. -7 not available!"});
}

TEST_F(CostQueryTest, EventsBeforeTheUseStartAreNotCounted) {
  // The start minute itself counts: the event at 9 is dropped for the fab and the lot, the one at
  // 10 is counted for both.
  tavrin::engine().config.use_start = 10;
  sim_time = 9;
  tavrin::count_cost_event(4);
  sim_time = 10;
  tavrin::count_cost_event(4);
  EXPECT_EQ(get_cost(0), 1);
  EXPECT_EQ(get_cost(4), 1);
}

}  // namespace
}  // namespace operators_test
