// Lot release from lot start files of every form, manual lots and the caps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core_fixture.h"
#include "input/lot_start_file.h"

namespace core_test {
namespace {

using namespace tavrin;

// (minute, lot) of every lot handed to the lot mover.
using Releases = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Each test writes its input files, initialises the engine and then drives it through run(), so
// what is checked is the lots really handed to the lot mover and not the reader's own view of the
// file.
class ReleaseRun : public CoreRunTest {
 protected:
  // The model has one tool set and one process, numbered 1, whose only step uses recipe 0 of tool
  // set 0. Lot lines therefore name process 1, and `minutes` alone sets how long a lot is
  // processed.
  void write_model(const std::string &lot_start, std::int32_t minutes = 10) {
    Model model;
    model.toolsets = {ToolsetLine().recipe(0, minutes)};
    model.run_sheets = {{1, {{0, 0}}}};
    model.lot_start = lot_start;
    model.write();
  }
  // Runs minute by minute up to `until`, noting each lot handed over.
  Releases run(std::int32_t until, const char *first_lot_line = "") {
    Releases releases;
    // Empty at the start of each call, so a lot in the inbox after the first minute of this call
    // is noted even if an earlier call ran before it.
    LotToken last;
    const char *line = first_lot_line;
    while (sim_time < until) {
      EXPECT_EQ(sim(1, line), 1);
      // A manual lot line goes in with the first minute only; kept, it would ask for another lot
      // in each minute that follows.
      line = "";
      // The inbox can hold the same token for more than one minute, so a release is a token that
      // differs from the one before and has a lot number. The clock has moved on by the time sim()
      // returns, hence the minute of the release is sim_time - 1.
      if (engine().fab.lot_mover.lot_inbox != last && engine().fab.lot_mover.lot_inbox.lot != 0)
        releases.emplace_back(sim_time - 1, engine().fab.lot_mover.lot_inbox.lot);
      last = engine().fab.lot_mover.lot_inbox;
    }
    return releases;
  }
};

// One form of start file with the minutes it must release lots in. `until` is exclusive and ends
// the run, which the endless forms need.
struct ReleaseCase {
  const char *name;
  const char *mode;   // line 1 of the file
  const char *lines;  // from line 4 on
  std::int32_t until;
  std::vector<std::int32_t> minutes;
};

// Found by GoogleTest through argument-dependent lookup; without it a failing case would be shown
// as raw bytes instead of its name.
void PrintTo(const ReleaseCase &c, std::ostream *out) {
  *out << c.name;
}

class StartFileForms : public ReleaseRun, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(StartFileForms, ReleaseLotsAtTheirStartMinutes) {
  const ReleaseCase &c = GetParam();
  write_model(std::string("lots\n") + c.mode + "\nnumber proc prod attr wafers start prio flowf\n" +
              c.lines);
  ASSERT_EQ(init("-t 100000"), 0);
  std::vector<std::int32_t> minutes;
  for (const auto &[minute, lot] : run(c.until)) minutes.push_back(minute);
  EXPECT_EQ(minutes, c.minutes);
}

// Relative starts count from the lot before: 100 and 30 give 100 and 130. In absolute form the 50
// after 100 has passed and is skipped. The number after repeat is the total of passes, so
// RelativeBlock gives 10, then 20 and 40, then 50 and 70. Starts in an absolute block count from
// the minute the block opens: 500 + 10 and 500 + 20, then again from 520, giving 530 and 540.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartFileForms,
    ::testing::Values(
        ReleaseCase{"Relative", "", "1 1 1 0 25 100 0 0\n2 1 1 0 25 30 0 0\n", 300, {100, 130}},
        ReleaseCase{"AbsoluteSkipsPastStarts",
                    "absolute times",
                    "1 1 1 0 25 100 0 0\n2 1 1 0 25 50 0 0\n3 1 1 0 25 200 0 0\n",
                    300,
                    {100, 200}},
        ReleaseCase{"RelativeBlock",
                    "relative",
                    "1 1 1 0 25 10 0 0\nstart_loop\n2 1 1 0 25 10 0 0\n3 1 1 0 25 20 0 0\n"
                    "repeat 2\n",
                    300,
                    {10, 20, 40, 50, 70}},
        ReleaseCase{"AbsoluteBlockReopensAtItsLastLot",
                    "absolute",
                    "1 1 1 0 25 500 0 0\nstart_loop\n2 1 1 0 25 10 0 0\n3 1 1 0 25 20 0 0\n"
                    "repeat 2\n",
                    700,
                    {500, 510, 520, 530, 540}},
        ReleaseCase{"BlockFirstRepeatedThreeTimes",
                    "",
                    "start_loop\n1 1 1 0 25 10 0 0\n2 1 1 0 25 20 0 0\nrepeat 3\n",
                    300,
                    {10, 30, 40, 60, 70, 90}},
        ReleaseCase{
            "EndlessRepeat", "", "start_loop\n1 1 1 0 25 100 0 0\nrepeat\n", 350, {100, 200, 300}},
        ReleaseCase{"EmptyEndlessBlockEndsTheList",
                    "",
                    "1 1 1 0 25 10 0 0\nstart_loop\nrepeat 0\n",
                    100,
                    {10}},
        ReleaseCase{"UnknownLineEndsTheList",
                    "",
                    "1 1 1 0 25 10 0 0\nno lot\n2 1 1 0 25 20 0 0\n",
                    100,
                    {10}},
        ReleaseCase{
            "SevenValuesAreNoLotLine", "", "1 1 1 0 25 10 0 0\n2 1 1 0 25 10 0\n", 100, {10}},
        ReleaseCase{"FirstStartOfThreeIsReleasedAtMinuteFour", "", "1 1 1 0 25 3 0 0\n", 100, {4}}),
    [](const auto &info) { return std::string(info.param.name); });

// Lost lots use up their numbers: five are due at 20, 30, 40, 50 and 60, so the lot released at 70
// is number 7.
TEST_F(ReleaseRun, TheWipCapLosesLotsDueWhileItIsReached) {
  write_model("lots\n\nheader\nstart_loop\n1 1 1 0 25 10 0 0\nrepeat\n", 50);
  ASSERT_EQ(init("-t 100000 -wip 1"), 0);
  // Lot 1 leaves the fab in minute 66; the lots due at 20 ... 60 are lost.
  EXPECT_EQ(run(75), (Releases{{10, 1}, {70, 7}}));
}

// Lots reach the tool set two minutes after their release, so the one due at 14 still gets out
// before the buffer counts lot 2. The recipe of 50 minutes keeps lot 1 in process beyond minute
// 40, so the buffer does not empty during the run.
TEST_F(ReleaseRun, TheBufferCapCountsTheWatchedToolSet) {
  Model model;
  model.toolsets = {ToolsetLine(), ToolsetLine().recipe(0, 50)};
  model.run_sheets = {{1, {{1, 0}}}};
  model.lot_start = "lots\n\nheader\n1 1 1 0 25 10 0 0\nstart_loop\n1 1 1 0 25 2 0 0\nrepeat\n";
  model.write();
  ASSERT_EQ(init("-t 100000 -buf 1 1"), 0);
  // Lot 1 is dispatched on arrival in minute 12; lot 2 waits in the buffer from
  // minute 14 on, so the lots due from minute 16 on are lost.
  EXPECT_EQ(run(40), (Releases{{10, 1}, {12, 2}, {14, 3}}));
}

TEST_F(ReleaseRun, WeightsComeFromTheAttributeUnderWspt) {
  write_model("lots\n\nheader\n1 1 1 3 25 10 0 0\n");
  ASSERT_EQ(init("-t 1000 -all_wspt"), 0);
  run(11);
  EXPECT_EQ(engine().lots.lot_map[1].weight, 3);
}

// Lot 1 gives 0.5 and gets 4.0 for priority 2 instead, while lots 2 and 3 keep their own factors.
TEST_F(ReleaseRun, FlowFactorsGivenOrByPriorityClass) {
  write_model("lots\n\nheader\n1 1 1 0 25 10 2 0.5\n2 1 1 0 25 1 0 2\n3 1 1 0 25 1 1 1.375\n");
  ASSERT_EQ(init("-t 1000"), 0);
  // The record is filled when the lot is prepared, ahead of its release at minute 10. Its due date
  // is the start plus factor times processing time: 10 + 4.0 * 10 = 50.
  run(5);
  EXPECT_FLOAT_EQ(engine().lots.lot_map[1].flow_factor, 4.0f);
  EXPECT_EQ(engine().lots.lot_map[1].due, 10 + 40);
  // Lot 2 is released at 11 and lot 3 is then prepared for 12, a minute this run does not reach.
  // Its 1.375 is read as 1.37.
  run(12);
  EXPECT_FLOAT_EQ(engine().lots.lot_map[2].flow_factor, 2.0f);
  EXPECT_FLOAT_EQ(engine().lots.lot_map[3].flow_factor, 1.37f);
}

// With no lot file there is no prepared lot to take a number from. The manual line follows the
// columns of the start file and adds a ninth value: the third is the product, the seventh the
// priority.
TEST_F(ReleaseRun, ManualLotsInSingleLotModeAreNumberedInOrder) {
  write_model("");
  ASSERT_EQ(init("-t 1000", false), 0);
  EXPECT_EQ(run(6, "0 1 4 0 25 0 1 0 0"), (Releases{{0, 1}}));
  EXPECT_EQ(run(12, "0 1 4 0 25 0 0 0 0"), (Releases{{6, 2}}));
  EXPECT_EQ(engine().lots.lot_map[2].product, 4);
  EXPECT_EQ(engine().lots.lot_status[1].prio, 1);
  const auto status = host.texts(TAVRIN_MSG_STATUS);
  EXPECT_NE(std::find(status.begin(), status.end(), "Lot number 2 started manually at  6."),
            status.end());
}

// The lot prepared for minute 50 held number 1; the manual lot leaves with it at minute 5 and the
// regular one becomes lot 2, its start unchanged. With 10 minutes of processing only the manual
// lot is finished by minute 60, so the last finished lot is that one.
TEST_F(ReleaseRun, AManualLotTakesThePreparedNumberWhichMovesOn) {
  write_model("lots\n\nheader\n1 1 1 0 25 50 0 0\n");
  ASSERT_EQ(init("-t 1000"), 0);
  run(5);
  EXPECT_EQ(run(60, "0 1 9 0 25 0 0 0 0"), (Releases{{5, 1}, {50, 2}}));
  ASSERT_EQ(engine().stats.finished_lots.size(), 1u);
  EXPECT_EQ(engine().stats.finished_lots.back().prod, 9);
  EXPECT_EQ(engine().stats.finished_lots.back().start, 5);
}

TEST_F(ReleaseRun, AManualLotIsRefusedWhenARegularLotIsDue) {
  write_model("lots\n\nheader\n1 1 1 0 25 10 0 0\n");
  ASSERT_EQ(init("-t 1000"), 0);
  // Stops with minute 10 still to be simulated, so the manual line below arrives in the very
  // minute the regular lot is due.
  run(10);
  EXPECT_EQ(run(12, "0 1 9 0 25 0 0 0 0"), (Releases{{10, 1}}));
  const auto status = host.texts(TAVRIN_MSG_STATUS);
  EXPECT_NE(std::find(status.begin(), status.end(), "No lot started manually at 10!"),
            status.end());
  EXPECT_NE(
      std::find(status.begin(), status.end(), "A regular lot from in/lots.strt is due at 10."),
      status.end());
}

// Eight values make a whole line in a start file, but a manual line needs nine.
TEST_F(ReleaseRun, AManualLineWithEightValuesIsRejected) {
  write_model("");
  ASSERT_EQ(init("-t 1000", false), 0);
  EXPECT_TRUE(run(3, "0 1 4 0 25 0 1 0").empty());
  const auto status = host.texts(TAVRIN_MSG_STATUS);
  EXPECT_NE(std::find(status.begin(), status.end(), "Unknown data in lot, skipped"), status.end());
  EXPECT_NE(std::find(status.begin(), status.end(), "No lot started!"), status.end());
}

TEST_F(ReleaseRun, AStartFileOfFewerThanFourLinesFailsTheFirstCall) {
  write_model("lots\n\nheader\n");
  // Initialisation still succeeds; the error shows only in the return value of the first
  // simulation call.
  ASSERT_EQ(init("-t 1000"), 0);
  EXPECT_EQ(sim(10), -1);
  const auto status = host.texts(TAVRIN_MSG_STATUS);
  EXPECT_NE(std::find(status.begin(), status.end(),
                      "in/lots.strt is empty or not correct!\nPlease correct in/lots.strt.\n"
                      "Tavrin terminates!"),
            status.end());
}

TEST_F(ReleaseRun, ANonPositiveStartTimeStopsTheList) {
  write_model("lots\n\nheader\n1 1 1 0 25 10 0 0\n2 1 1 0 25 0 0 0\n3 1 1 0 25 5 0 0\n");
  ASSERT_EQ(init("-t 1000"), 0);
  EXPECT_EQ(sim(20), -1);
  const auto status = host.texts(TAVRIN_MSG_STATUS);
  EXPECT_NE(std::find(status.begin(), status.end(),
                      "\nError in line 5 of in/lots.strt.\nTime in start: must be larger than 0.\n"
                      "Program aborts!"),
            status.end());
}

// --- The lot start file itself ------------------------------------------------------

TEST(LotLineScan, ReadsSevenIntegersAndAFourCharacterFlowFactor) {
  LotLineValues v;
  ASSERT_TRUE(parse_lot_line("  5 7 1 3 25 100 2 1.375", v));
  EXPECT_EQ(v.process, 7);
  EXPECT_EQ(v.start, 100);
  EXPECT_EQ(v.prio, 2);
  // Four characters are taken and the last 5 is left over; a rounded value would be 1.38.
  EXPECT_FLOAT_EQ(v.flow_factor, 1.37f);
  EXPECT_FALSE(parse_lot_line("5 7 1 3 25 100 2", v));
  EXPECT_FALSE(parse_lot_line("start_loop", v));
  ASSERT_TRUE(parse_lot_line("1 2 3 4 5 6 7 2", v));
  EXPECT_FLOAT_EQ(v.flow_factor, 2.0f);
}

// Out-of-range values end at the nearer limit however many digits follow;
// leading zeros and every C space character are taken.
TEST(LotLineScan, IntegersClampToTheirRange) {
  // The last text is split in two literals because a hex escape takes all hex digits that follow,
  // which would turn it into one character.
  const struct {
    const char *text;
    bool ok;
    std::int32_t value;
  } cases[] = {
      {"2147483647", true, INT32_MAX},
      {"2147483648", true, INT32_MAX},
      {"99999999999999999999", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"-2147483649", true, INT32_MIN},
      {"-99999999999999999999", true, INT32_MIN},
      {"000000000000000000042", true, 42},
      {" \t\n\v\f\r+17", true, 17},
      {"-", false, 0},
      {"\x01"
       "5",
       false, 0},
  };
  for (const auto &c : cases) {
    const char *p = c.text;
    std::int32_t value = 0;
    EXPECT_EQ(scan_int(p, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
      // The scan moves the pointer past the whole number, including digits after the limit was
      // reached, so that the next value on a line starts at the right place.
      EXPECT_EQ(*p, '\0') << c.text;
    }
  }
}

TEST(LotStartClassification, TriesTheKindsInOrder) {
  LotStartFile file;
  file.lines = {
      "title",     "absolute", "",    "1 1 1 0 25 10 0 0", "start_loop here", "repeat 3", "repeat",
      "repeat -2", "junk",     "  \t"};
  EXPECT_EQ(file.classify(1), LineKind::kAbsolute);
  EXPECT_EQ(file.classify(2), LineKind::kEmpty);
  EXPECT_EQ(file.classify(3), LineKind::kLot);
  EXPECT_EQ(file.classify(4), LineKind::kLoopStart);
  EXPECT_EQ(file.classify(5), LineKind::kRepeat);
  // classify() leaves the count here as a side effect, just as it leaves the numbers of a lot line
  // in `values`; read them before classifying another line.
  EXPECT_EQ(file.repeat_n, 3);
  EXPECT_EQ(file.classify(6), LineKind::kEndlessRepeat);
  EXPECT_EQ(file.classify(7), LineKind::kEndlessRepeat);
  EXPECT_EQ(file.classify(8), LineKind::kUnknown);
  EXPECT_EQ(file.classify(9), LineKind::kEmpty);
  // Index 1 is the mode line, where other words mean relative times; elsewhere such text is an
  // unknown line.
  file.lines[1] = "times";
  EXPECT_EQ(file.classify(1), LineKind::kRelative);
}

class RandomForm : public tavrin_test::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    tavrin_test::fresh_engine();
  }
};

TEST_F(RandomForm, GeneratesAnAbsoluteListOrderedByStart) {
  engine().config.seed = 5;
  engine().config.total_time = 2000;
  tavrin_test::write_file("r.strt",
                          "random lots\nrandom\nheader\n"
                          "3 4 1 1 0 25 25 0 0 100\n"
                          "3 4 1 1 0 25 25 0 0 100\n");
  LotStartFile file;
  file.read("r.strt", "r.strt");
  // Three leading lines and at least one pair of lots.
  ASSERT_GE(file.line_count(), 5);
  EXPECT_EQ(file.lines[0], "random lots");
  EXPECT_EQ(file.lines[1], "absolute");
  EXPECT_EQ(file.lines[2], "number:\tproc:\tprod:\tattr:\twafers:\tstart:\tprio:\tflowf:");
  std::int32_t previous = 0;
  for (std::int32_t i = 3; i < file.line_count(); ++i) {
    // This call also fills `values` for the checks below, so a line that is no lot must end the
    // test here.
    ASSERT_EQ(file.classify(i), LineKind::kLot) << file.lines[static_cast<std::size_t>(i)];
    EXPECT_EQ(file.values.number, i - 2);
    EXPECT_EQ(file.values.process, 3);
    EXPECT_EQ(file.values.wafers, 25);
    // Starts rise strictly, as lots falling on the same minute are moved apart. That can push the
    // last ones past the total time of 2000, so the limit below allows a minute for each line.
    EXPECT_GT(file.values.start, previous);
    EXPECT_LT(file.values.start, 2000 + file.line_count());
    previous = file.values.start;
  }
  // Two identical parameter lines give pairs of lots, the second one minute later.
  ASSERT_EQ((file.line_count() - 3) % 2, 0);
  file.classify(3);
  const std::int32_t first = file.values.start;
  file.classify(4);
  EXPECT_EQ(file.values.start, first + 1);
}

// The parameter line has nine values instead of ten. The failure is reported through the engine's
// flag, and the mode line stays random because no list was put in its place.
TEST_F(RandomForm, AShortParameterLineFailsInitialisation) {
  tavrin_test::write_file("r.strt", "random lots\nrandom\nheader\n3 4 1 1 0 25 25 0 0\n");
  LotStartFile file;
  file.read("r.strt", "r.strt");
  EXPECT_TRUE(engine().life.init_error);
  EXPECT_EQ(file.lines[1], "random");
}

}  // namespace
}  // namespace core_test
