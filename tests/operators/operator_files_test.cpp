// The operators file and the operator demand report (".opo").
#include "operators/operators_fixture.h"

namespace operators_test {
namespace {

TEST_F(OperatorModelTest, OperatorsFileSetsTheFourValuesAndLogsThem) {
  tavrin::engine().config.operators_file = fixture("operators/fixtures/operators_full.in").string();
  tavrin::read_operators_file();
  const tavrin::OperatorModel &model = tavrin::engine().operator_model;
  EXPECT_DOUBLE_EQ(model.hours_per_week, 35.5);
  EXPECT_DOUBLE_EQ(model.vacation_weeks, 6.0);
  EXPECT_DOUBLE_EQ(model.loss_percent, 4.5);
  EXPECT_EQ(model.extra_minutes, 2);
  EXPECT_EQ(console(), "Operator data loaded: 35.5 6 4.5 2\n");
}

TEST_F(OperatorModelTest, MissingOrUnusableValuesKeepTheDefaults) {
  struct Case {
    const char *file;
    double hours, vacation, loss;
    std::int32_t extra;
  };
  // The defaults are 40 hours, 5 weeks, 4 percent and 0 minutes. The short file still sets hours
  // and vacation and leaves the other two alone. In the second file unusable values do not stop
  // the reading, as the extra minutes still become 7.
  for (const Case &c : {Case{"operators_five_lines.in", 35.5, 6.0, 4.0, 0},
                        Case{"operators_bad_values.in", 40.0, 5.0, 4.0, 7}}) {
    SCOPED_TRACE(c.file);
    // Builds the models anew for each file. Without this the 35.5 and 6.0 read from the first file
    // would still stand when the second file expects 40.0 and 5.0.
    tavrin::create_operator_and_cost_models();
    tavrin::engine().config.operators_file =
        fixture(std::string("operators/fixtures/") + c.file).string();
    tavrin::read_operators_file();
    const tavrin::OperatorModel &model = tavrin::engine().operator_model;
    EXPECT_DOUBLE_EQ(model.hours_per_week, c.hours);
    EXPECT_DOUBLE_EQ(model.vacation_weeks, c.vacation);
    EXPECT_DOUBLE_EQ(model.loss_percent, c.loss);
    EXPECT_EQ(model.extra_minutes, c.extra);
  }
  EXPECT_TRUE(host_.boxes.empty());
}

TEST_F(OperatorModelTest, OperatorsFileLinesReadAsLeadingNumbers) {
  struct Case {
    const char *line;
    double hours;
  };
  // The longest leading number counts, after blanks or tabs: "1e" has no exponent digits and reads
  // as 1. Text without a number, an empty line and 1e999, which is beyond the range of a double,
  // leave the default of 40.
  for (const Case &c : {Case{"42", 42.0},
                        {"  42.25 hours", 42.25},
                        {"\t1e1", 10.0},
                        {".5", 0.5},
                        {"+37.5", 37.5},
                        {"4.e1x", 40.0},
                        {"1e", 1.0},
                        {"forty", 40.0},
                        {"-", 40.0},
                        {".", 40.0},
                        {"1e999", 40.0},
                        {"", 40.0}}) {
    SCOPED_TRACE(c.line);
    tavrin::create_operator_and_cost_models();
    // The hours stand on the third line, so two filler lines come first.
    write_file("operators.in", std::string("a\nb\n") + c.line + "\n");
    tavrin::engine().config.operators_file = "operators.in";
    tavrin::read_operators_file();
    EXPECT_DOUBLE_EQ(tavrin::engine().operator_model.hours_per_week, c.hours);
  }
}

TEST_F(OperatorModelTest, MissingOperatorsFileIsReportedAndDefaultsStay) {
  tavrin::engine().config.operators_file = "in/none.in";
  tavrin::read_operators_file();
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(host_.boxes[0].text, "Could not open in/none.in!");
  EXPECT_EQ(host_.boxes[0].title, "Tavrin Error");
  EXPECT_EQ(host_.boxes[0].style, TAVRIN_MB_OK | TAVRIN_MB_ICONERROR);
  EXPECT_EQ(console(), "\nCould not open in/none.in.\nDefault values will be used!\n");
  EXPECT_DOUBLE_EQ(tavrin::engine().operator_model.hours_per_week, 40.0);

  // Remote mode sends the same text as a status message. The list holds just one entry, so the
  // first call, made outside remote mode, sent none.
  tavrin::engine().host.remote_mode = true;
  tavrin::read_operators_file();
  EXPECT_EQ(host_.texts(TAVRIN_MSG_STATUS), std::vector<std::string>{"Could not open in/none.in!"});
}

TEST_F(OperatorModelTest, NoOutKeepsTheLoadedLineOutOfTheConsoleLog) {
  tavrin::engine().config.no_out = true;
  tavrin::engine().config.operators_file = fixture("operators/fixtures/operators_full.in").string();
  tavrin::read_operators_file();
  EXPECT_EQ(console(), "");
  EXPECT_EQ(tavrin::engine().operator_model.extra_minutes, 2);
}

class OperatorReportTest : public OperatorModelTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because it resets the engine, which would wipe the settings
    // below.
    OperatorModelTest::SetUp();
    tavrin::engine().config.operators_on = true;
    tavrin::engine().config.opo_file = "run.opo";
  }
};

TEST_F(OperatorReportTest, OneYearWithTheDefaultsGivesTheOperatorsPerGroup) {
  // One operator works 1 * (52.15 - 5) * 57.6 * 40 = 108633.6 minutes a year.
  tavrin::engine().config.use_start = 1000;
  sim_time = 1000 + 525600;
  // Demand is divided by working time and rounded up: 108634 / 108633.6 is just over 1 and gives
  // 2, and 217268 / 108633.6 is just over 2 and gives 3. The groups are given out of order and
  // reported in ascending order, -1 first.
  tavrin::engine().operator_model.operator_demand = {
      {2, 108634}, {-1, 30}, {1, 100000}, {7, 217268}};
  tavrin::write_operator_report();
  EXPECT_EQ(read_file("run.opo"),
            "operator -1  minutes: 30  number of operators: 1\n"
            "operator 1  minutes: 100000  number of operators: 1\n"
            "operator 2  minutes: 108634  number of operators: 2\n"
            "operator 7  minutes: 217268  number of operators: 3\n");
}

TEST_F(OperatorReportTest, WorkingTimeFollowsTheOperatorsFile) {
  tavrin::engine().operator_model.hours_per_week = 35.5;
  tavrin::engine().operator_model.vacation_weeks = 6.0;
  tavrin::engine().operator_model.loss_percent = 4.5;
  // Half a year gives the factor 0.5, and each percent of loss takes 0.6 minutes off an hour: 0.5
  // * 46.15 * 57.3 * 35.5 is about 46938 minutes.
  EXPECT_DOUBLE_EQ(tavrin::engine().operator_model.working_minutes(525600.0 / 2),
                   0.5 * (52.15 - 6.0) * (60.0 - 4.5 * 0.6) * 35.5);
}

TEST_F(OperatorReportTest, EmptyMeasuredPeriodGivesNoOperatorsAndSaysSo) {
  tavrin::engine().config.use_start = 5000;
  // At 5000 the period is 0 minutes and at 4000 it is -1000. Either way there is no working time
  // to divide by, so the count is 0 and a note follows the demand line.
  for (std::int32_t now : {5000, 4000}) {
    sim_time = now;
    tavrin::engine().operator_model.operator_demand = {{3, 120}};
    tavrin::write_operator_report();
    EXPECT_EQ(read_file("run.opo"),
              "operator 3  minutes: 120  number of operators: 0\n"
              "No working time of an operator between minute 5000 and minute " +
                  std::to_string(now) + ": the numbers of operators are given as 0.\n");
  }
}

TEST_F(OperatorReportTest, RewritesTheWholeFileAndSkipsAnUnwritableOne) {
  sim_time = 525600;
  write_file("run.opo", "old contents that are longer than the new report\n");
  tavrin::write_operator_report();
  EXPECT_EQ(read_file("run.opo"), "");

  // The directory is not created and the host gets no message: the report is simply dropped.
  tavrin::engine().config.opo_file = "missing_dir/run.opo";
  tavrin::engine().operator_model.operator_demand = {{1, 10}};
  tavrin::write_operator_report();
  EXPECT_FALSE(std::filesystem::exists("missing_dir"));
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(OperatorReportTest, NoReportWithoutOperators) {
  tavrin::engine().config.operators_on = false;
  tavrin::write_operator_report();
  EXPECT_FALSE(std::filesystem::exists("run.opo"));
}

}  // namespace
}  // namespace operators_test
