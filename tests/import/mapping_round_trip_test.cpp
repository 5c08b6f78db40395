// The hand-made table set through the importer and back: the model files, read
// with the engine's own readers (and the initial WIP with the desktop program's
// lot status reader), hold what each mapping rule says they should.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "import/fab_import.h"
#include "import_fixture.h"
#include "lot_status_file.h"

namespace {

using namespace tavrin_test;
using tavrin::ToolsetValue;

class ImportRoundTrip : public tavrin::EngineStateTest {
 protected:
  void SetUp() override {
    EngineStateTest::SetUp();
    tavrin::fab_import::ImportOptions options;
    options.horizon = 20160;
    const auto model = tavrin::fab_import::import_fab(small_tables(), options);
    tavrin::fab_import::write_model_folder("model", model.files);
    read = read_model("model");
  }
  ReadModel read;
};

struct FieldCase {
  const char *rule;
  const char *toolset;  // as import.txt names it
  int value;            // position in the tool set line
  int expected;
};

TEST_F(ImportRoundTrip, ToolSetsHoldEachMappingRule) {
  using namespace tavrin;
  const FieldCase cases[] = {
      {"tools become machines", "Etch", kMachines, 3},
      {"first in, first out", "Etch", kRuleCode, 0},
      // Times of 30, 40, 35 and 45 minutes less the 2.5 hand-over minutes beyond the
      // load and unload minutes; the base time gives them back.
      {"recipes are the step times", "Etch", kRecipeTime0, 28},
      {"recipes are the step times", "Etch", kRecipeTime0 + 3, 43},
      {"hand-over minutes go to the base time", "Etch", kBaseTime, 3},
      {"load and unload are hand-overs", "Etch", kPreDelay, 0},
      {"load and unload are hand-overs", "Etch", kPostDelay, 0},
      {"exponential breakdowns: shape 1", "Etch", kMtbf, 1010080},
      {"exponential repairs: shape 1", "Etch", kMttr, 1000120},
      {"breakdowns of the tool group", "BigEtch 2/3", kMtbf, 1010080},
      {"maintenance by time: the period less the duration", "Etch", kMaint1Interval, 10080 - 240},
      {"maintenance by time", "Etch", kMaint1Duration, 240},
      {"second maintenance in the second slot", "Etch", kMaint2Interval, 43200 - 720},
      {"maintenance by wafers", "Wet", kMaint1Interval, 3000000 + 1000},
      {"maintenance by wafers", "Wet", kMaint1Duration, 120},
      {"third maintenance merged, share kept", "Wet", kMaint2Interval, 3000000 + 5000},
      {"third maintenance merged, share kept", "Wet", kMaint2Duration, 300 + 5000 * 600 / 20000},
      {"a family above 50 tools is split", "BigEtch 1/3", kMachines, 40},
      {"a family above 50 tools is split", "BigEtch 3/3", kMachines, 40},
      {"a waiting family becomes delays", "Wait 1/2", kMachines, 50},
      {"a delay holds a machine one minute", "Wait 1/2", kRecipeTime0, 1},
      {"the delay comes back after the base time", "Wait 1/2", kBaseTime, 119},
      {"one delay tool set per delay time", "Wait 2/2", kBaseTime, 239},
      {"batch limits in lots of 25 wafers", "Furnace", kMinBatches, 2},
      {"batch limits in lots of 25 wafers", "Furnace", kMaxBatches, 4},
      {"a batch takes its time once", "Furnace", kRecipeTime0, 300},
      {"no base time on batching tool sets", "Furnace", kBaseTime, 0},
      {"times per wafer scale with the lot", "Wet", kMinWafers, 1},
      {"cascading: the interval holds the machine", "Wet", kRecipeTime0, 13},
      {"cascading: the rest comes back later", "Wet", kBaseTime, 8},
      {"times per lot do not scale", "Etch", kMinWafers, 0},
      {"setups by step, ranked for setups", "Track", kSetupKind, 21},
      {"setups by step", "Track", kSetupTime1, 10},
      {"setups by step", "Track", kSetupTime2, 10},
      {"shared setups: recipe groups, least setup rule", "Implant", kSetupKind, 22},
      {"shared setups: mean of the setup table's times", "Implant", kSetupTime2, 32},
      {"shared setups: first group's recipe", "Implant", kRecipeTime0, 23},
      {"shared setups: second group's recipe", "Implant", kRecipeTime0 + 3, 28},
      {"transport between tool sets", "Implant", kUnlD, 6},
      {"transport to a waiting area", "Metro", kUnlD, 2},
      {"destinations at differing distances: the matrix", "Etch", kUnlD, -1},
  };
  for (const FieldCase &c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " (" + c.toolset + ")");
    EXPECT_EQ(read.row(c.toolset)[c.value], c.expected);
  }
  EXPECT_EQ(read.toolset_of.count("Spare"), 0u) << "a family no route uses";
  EXPECT_TRUE(fs::exists("model/mach_dat.fto"));
}

TEST_F(ImportRoundTrip, RunSheetsFollowTheRoutes) {
  const int etch = read.toolset_of.at("Etch"), implant = read.toolset_of.at("Implant");
  const int metro = read.toolset_of.at("Metro");
  // Step 90 is sampled for one lot in ten and left out. The queue time limits from
  // step 80 to 100 and from 100 to 110 follow each other: the engine keeps one
  // window open at a time, so they are one window around steps 100 and 110.
  EXPECT_EQ(labels_of("model/1.proc"),
            (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 0, 100, 110, 0, 120, 130, 140}));
  const auto a = read.steps(1);
  EXPECT_EQ(a[7][1], etch);
  EXPECT_EQ(a[8][1], 22222);
  const auto minutes = [&](const std::vector<int> &step) {
    const auto &row = read.rows[static_cast<std::size_t>(step[1])];
    return row[tavrin::kBaseTime] + row.recipe_time(step[2]);
  };
  EXPECT_EQ(a[8][2], 120 + 60 + minutes(a[9]) + minutes(a[10]))
      << "the limits plus the process time inside the window";
  EXPECT_EQ(a[9][1], implant);
  EXPECT_EQ(a[11][1], 22223);
  EXPECT_EQ(a[5][1], metro);
  EXPECT_EQ(a[5][3], 3) << "rework 2.6 % rounded";
  // The rework sub run sheet repeats steps 40 to 60 and may send the lot round again.
  const int sub = 1000 + metro;
  ASSERT_TRUE(read.sheets.count(sub));
  EXPECT_EQ(labels_of("model/" + std::to_string(sub) + ".proc"), (std::vector<int>{40, 50, 60}));
  EXPECT_EQ(read.steps(sub).back()[3], 3);
  EXPECT_EQ(read.sheets.size(), 3u);
  // Step 70 of route b is sampled for nine lots in ten: Metro's expected machine
  // time keeps it, for every lot, while step 90 of route a goes.
  EXPECT_EQ(labels_of("model/2.proc"), (std::vector<int>{10, 20, 30, 40, 50, 60, 70}));
}

TEST_F(ImportRoundTrip, LotListKeepsTheReleaseStreams) {
  const auto lines = lines_of(read_file("model/lots.strt"));
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(lines[1], "absolute");
  int previous = 0, hot = 0, urgent_b = 0, of_a = 0, of_b = 0;
  std::vector<int> starts_b;
  for (std::size_t i = 3; i < lines.size(); ++i) {
    std::istringstream fields(lines[i]);
    int number, process, product, attribute, wafers, start, prio;
    std::string flow;
    ASSERT_TRUE(fields >> number >> process >> product >> attribute >> wafers >> start >> prio >>
                flow)
        << lines[i];
    EXPECT_GT(start, previous) << "one start a minute, in order";
    EXPECT_LT(start, 20160);
    EXPECT_LE(flow.size(), 4u) << "the engine reads four characters";
    previous = start;
    if (process == 1 && prio == 1) ++hot;
    if (process == 2 && prio == 1) ++urgent_b;
    if (process == 1 && prio == 0) ++of_a;
    if (process == 2 && prio == 0) {
      ++of_b;
      starts_b.push_back(start);
    }
  }
  EXPECT_EQ(of_a, 168) << "every 2 hours for two weeks";
  EXPECT_EQ(of_b, 112) << "every 180 minutes";
  EXPECT_EQ(urgent_b, 2) << "weekly hot lots from the second day";
  EXPECT_GT(hot, 5) << "a day apart on average";
  EXPECT_EQ(starts_b[1], 180);
  EXPECT_EQ(starts_b[2], 361) << "a minute after route a's lot of the same minute";
  // The flow factor makes the engine's due date (start + raw process time up to the
  // first marker × flow factor) the tables' 10 days after the start.
  const std::vector<std::string> first = [&] {
    std::vector<std::string> f;
    std::istringstream in(lines[3]);
    for (std::string v; in >> v;) f.push_back(v);
    return f;
  }();
  int raw = 0;
  for (const auto &step : read.steps(1)) {
    if (step[1] >= 9997) break;
    const auto &row = read.rows[static_cast<std::size_t>(step[1])];
    raw += row[tavrin::kBaseTime] + row.recipe_time(step[2]);
  }
  EXPECT_NEAR(std::stod(first[7]) * raw, 14400.0, 0.05 * raw);
}

TEST_F(ImportRoundTrip, InitialWipReadsBackWithTheLoadDataReader) {
  const auto lines = tavrin::host::read_text_lines("model/wip.lstat");
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), tavrin::host::kFirstLotLine - 1 + 3);
  EXPECT_EQ(tavrin::host::parse_snapshot_minute((*lines)[1]), 0);
  std::vector<tavrin::host::LotToLoad> lots;
  for (std::size_t i = tavrin::host::kFirstLotLine - 1; i < lines->size(); ++i) {
    const auto parsed = tavrin::host::parse_lot_status_line((*lines)[i], '.');
    ASSERT_EQ(parsed.kind, tavrin::host::LotStatusLine::Kind::kLot) << (*lines)[i] << parsed.error;
    lots.push_back(parsed.lot);
  }
  const auto steps_a = labels_of("model/1.proc");
  const auto row_of = [&](int label) {
    return static_cast<int>(std::find(steps_a.begin(), steps_a.end(), label) - steps_a.begin());
  };
  // W1 waits at step 30, normal priority, due a week after its start.
  EXPECT_EQ(lots[0].process, 1);
  EXPECT_EQ(lots[0].step, row_of(30));
  EXPECT_EQ(lots[0].prio, 0);
  EXPECT_EQ(lots[0].wafers, 25);
  // W2 waits at the left-out step 90: it enters at step 100. Its priority 15 lies
  // between the normal 10 and the highest 20; it started a day before minute 0.
  EXPECT_EQ(lots[1].step, row_of(100));
  EXPECT_EQ(lots[1].prio, 2);
  EXPECT_EQ(lots[1].start_time, -1440);
  // W3: a lot of 20 wafers of part b at its BigEtch step.
  EXPECT_EQ(lots[2].process, 2);
  EXPECT_EQ(lots[2].product, 2);
  EXPECT_EQ(lots[2].wafers, 20);
  EXPECT_EQ(lots[2].prio, 1);
  EXPECT_EQ(lots[2].step, 2);
  // The tool set column names the tool set of the step.
  const auto w3 = lines_of(read_file("model/wip.lstat"))[7];
  const int toolset = read.steps(2)[2][1];
  EXPECT_NE(w3.find("\t" + std::to_string(toolset) + "\t"), std::string::npos) << w3;
}

TEST_F(ImportRoundTrip, SameTablesAndSeedGiveTheSameFiles) {
  tavrin::fab_import::ImportOptions options;
  options.horizon = 20160;
  const auto again = tavrin::fab_import::import_fab(small_tables(), options);
  for (const auto &[name, text] : again.files) EXPECT_EQ(read_file("model/" + name), text) << name;
  // Another seed draws other intervals for the exponential stream only.
  options.seed = 2;
  const auto other = tavrin::fab_import::import_fab(small_tables(), options);
  for (const auto &[name, text] : other.files) {
    if (name == "lots.strt" || name == "import.txt")
      EXPECT_NE(read_file("model/" + name), text) << name;
    else
      EXPECT_EQ(read_file("model/" + name), text) << name;
  }
}

}  // namespace
