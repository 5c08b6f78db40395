// Run sheets: loading on demand, end markers, process times, sub run sheets,
// refusals and the lot record update after a start.
#include "engine_test_fixture.h"
#include "input/run_sheet_loader.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using tavrin_test::toolset_values;

// The tool sets are made so that expected times can be worked out by hand: a step on tool set t
// with recipe r takes t + 10 + r minutes, for example 3 + 11 = 14 for recipe 1 on tool set 3.
class RunSheetTest : public EngineStateTest {
 protected:
  void SetUp() override {
    EngineStateTest::SetUp();
    // Four tool sets: base times 0, 1, 2, 3 and recipe r taking 10 + r minutes.
    std::vector<std::vector<int>> rows;
    for (int t = 0; t < 4; ++t) {
      auto row = toolset_values(t);
      row[26] = t;
      // Nine recipes fill columns 28 to 36, which is why recipe 9 is the first one refused further
      // down.
      for (int r = 0; r < 9; ++r) row[28 + r] = 10 + r;
      rows.push_back(row);
    }
    use_rows(rows);
    engine().config.in_dir = "m";
    fs::create_directory("m");
  }
  // The default lot number 4 is the one that the expected "Lot no. 4 will be skipped" texts name.
  static LotToken lot_token(std::int32_t process, std::int32_t lot = 4) {
    LotToken token;
    token.lot = lot;
    token.process = process;
    token.wafers = 25;
    return token;
  }
  // Loads and returns what went to standard output.
  std::string load(LotToken &token, std::int32_t &result) {
    // Standard output carries only the notes about loaded sheets; refusals go to the console log,
    // which the tests read with log(). The load's own return value therefore comes back through
    // the result parameter.
    testing::internal::CaptureStdout();
    result = load_run_sheet(token);
    return testing::internal::GetCapturedStdout();
  }
  void use_fixture_folder() {
    engine().config.in_dir = tavrin_test::fixture("input/fixtures/run_sheets").string();
  }
};

TEST_F(RunSheetTest, LoadsStepsTimesAndSubRunSheets) {
  use_fixture_folder();
  LotToken token = lot_token(7);
  // Starts at a value other than the expected 0, so that the check below proves the load set it.
  std::int32_t result = 1;
  // The second sheet is asked for by the rework step of the first: process 7 with rework on tool
  // set 3 gives 7 * 1000 + 3 = 7003.
  EXPECT_EQ(load(token, result),
            "\n Run sheet no. 1 from 7.proc is loaded.\n"
            "\n Run sheet no. 2 from 7003.proc is loaded.\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(token.process, 7);  // a loaded sheet leaves the token alone

  // Entry 0 is a placeholder, so two loaded sheets make three entries and the first one loaded has
  // index 1.
  ASSERT_EQ(engine().model.run_sheets.size(), 3u);
  EXPECT_EQ(engine().model.run_sheets[0].step_count, 0);  // entry 0 stays all zero
  const RunSheet &main = engine().model.run_sheets[1];
  EXPECT_EQ(main.process, 7);
  EXPECT_EQ(main.step_count, 3);
  EXPECT_EQ(main.steps[1].toolset, 3);
  EXPECT_EQ(main.steps[1].recipe, 1);
  EXPECT_EQ(main.steps[1].rework, 40);
  EXPECT_EQ(main.steps[0].rework, 0);
  // The end marker sits at index step_count, right after the last step, and fills all three
  // fields.
  EXPECT_EQ(main.steps[3].toolset, kRunSheetEnd);
  EXPECT_EQ(main.steps[3].recipe, kRunSheetEnd);
  EXPECT_EQ(main.steps[3].rework, kRunSheetEnd);
  EXPECT_EQ(engine().model.process_index.at(7), 1);

  // (0 + 10) + (3 + 11) + (2 + 12)
  EXPECT_EQ(engine().model.raw_process_times[1], 38);
  // Running totals after each step: 10, then 10 + 14, then 24 + 14. The last one equals the raw
  // process time.
  EXPECT_EQ(engine().model.process_times.at(7), (std::vector<std::int32_t>{10, 24, 38}));

  const RunSheet &sub = engine().model.run_sheets[2];
  EXPECT_EQ(sub.process, 7003);
  // A sub run sheet ends with a marker of its own, which tells it apart from a main sheet.
  EXPECT_EQ(sub.steps[2].toolset, kSubRunSheetEnd);
  EXPECT_EQ(engine().model.process_index.at(7003), 2);
  // By the same numbering, rework on tool set 1 within sheet 7003 would ask for 7003 * 1000 + 1.
  EXPECT_EQ(engine().model.process_index.count(7003001),
            0u);  // a sub run sheet loads nothing further
  EXPECT_EQ(engine().model.raw_process_times[2], 25);

  // A second request reads nothing and prints nothing.
  LotToken again = lot_token(7);
  EXPECT_EQ(load(again, result), "");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(engine().model.run_sheets.size(), 3u);
  EXPECT_EQ(log(), "");
}

// Sheets get their entries in loading order, so processes 9, 10 and 8 are found at 1, 2 and 3
// below. Moving a load changes those indices.
TEST_F(RunSheetTest, EdgeCasesOfTheFixtureFolder) {
  use_fixture_folder();
  std::int32_t result = 0;
  LotToken none = lot_token(9);
  load(none, result);
  EXPECT_EQ(result, 0);
  // A sheet without steps is valid: it loads with result 0 and holds just the end marker at index
  // 0.
  EXPECT_EQ(engine().model.run_sheets[1].step_count, 0);
  EXPECT_EQ(engine().model.run_sheets[1].steps[0].toolset, kRunSheetEnd);
  EXPECT_EQ(engine().model.raw_process_times[1], 0);
  EXPECT_TRUE(engine().model.process_times.at(9).empty());

  // A tool set the fab does not have: no raw time, cumulative list cut before it.
  LotToken unknown = lot_token(10);
  load(unknown, result);
  EXPECT_EQ(engine().model.raw_process_times[2], 0);
  EXPECT_EQ(engine().model.process_times.at(10), std::vector<std::int32_t>{10});

  // Lines longer than 80 characters are read whole; a marker keeps its own value.
  LotToken long_lines = lot_token(8);
  load(long_lines, result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(engine().model.run_sheets[3].steps[0].toolset, 1);
  EXPECT_EQ(engine().model.run_sheets[3].steps[0].recipe, 3);
  EXPECT_EQ(engine().model.run_sheets[3].steps[1].toolset, kTimeConstraintBegin);
  EXPECT_EQ(engine().model.run_sheets[3].steps[1].recipe, 90);
  EXPECT_EQ(engine().model.process_times.at(8),
            std::vector<std::int32_t>{14});  // stops at the marker
  // Recipe 3 on tool set 1 takes 1 + 13 minutes; the marker's 90 is not added.
  EXPECT_EQ(engine().model.raw_process_times[3], 14);
}

struct RefusalCase {
  const char *what;
  // Null and empty text differ: null leaves no file at all, while "" writes a file of no length.
  const char *file;  // text of m/5.proc, or null for none
  std::string log;
};

TEST_F(RunSheetTest, RefusalsSkipTheLot) {
  const RefusalCase cases[] = {
      {"no file", nullptr, "\nProcesss m/5.proc is not available.\nLot no. 4 will be skipped.\n"},
      {"empty", "", "m/5.proc is empty: please select run sheet\nLot no. 4 will be skipped.\n"},
      {"no step count", "title\n",
       "Number of steps missing in m/5.proc\nLot no. 4 will be skipped.\n"},
      {"step count not a number", "title\nsteps\nheader\n",
       "Number of steps missing in m/5.proc\nLot no. 4 will be skipped.\n"},
      {"no header", "title\n1\n", "\nError in m/5.proc\nLot no. 4 will be skipped.\n"},
      {"too many steps", "title\n700\nheader\n",
       "Number of steps 700 in m/5.proc is not possible (0 to 699).\nLot no. 4 will be skipped.\n"},
      {"negative step count", "title\n-1\nheader\n",
       "Number of steps -1 in m/5.proc is not possible (0 to 699).\n"},
      {"step lines missing", "title\n2\nheader\n1 0 0\n",
       "Step 1 missing: line 5 of m/5.proc.\nLot no. 4 will be skipped.\n"},
      {"recipe missing", "title\n1\nheader\n1 0\n",
       "Tool set or recipe missing in line 4 of m/5.proc.\nLot no. 4 will be skipped.\n"},
      {"recipe out of range", "title\n1\nheader\n1 2 9\n",
       "Recipe 9 in line 4 of m/5.proc is not 0 to 8.\nLot no. 4 will be skipped.\n"},
  };
  for (const RefusalCase &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("m/5.proc");
    if (c.file != nullptr) tavrin_test::write_file("m/5.proc", c.file);
    // The log starts afresh for each case. Some cases expect the same text, and an earlier case's
    // entry would otherwise satisfy the search for a later one.
    fs::remove("console.log");
    console_log().close();
    console_log().open("console.log");
    LotToken token = lot_token(5);
    std::int32_t result = 0;
    EXPECT_EQ(load(token, result), "");
    EXPECT_EQ(result, -1);
    // A refusal clears the whole token, whereas a successful load leaves it unchanged.
    EXPECT_EQ(token, LotToken{});
    EXPECT_NE(log().find(c.log), std::string::npos) << log();
    // All cases use process 5, so an entry left by one refusal could make the next request look
    // already loaded.
    EXPECT_EQ(engine().model.process_index.count(5), 0u);
    EXPECT_EQ(engine().model.run_sheets.size(), 1u);
  }
  // None of the refusals above sends the host a message or box or marks the start of the run as
  // failed; only the lot is lost.
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_FALSE(engine().life.init_error);
}

TEST_F(RunSheetTest, MostStepsThatFit) {
  std::vector<std::vector<int>> steps(699, std::vector<int>{1, 0});
  tavrin_test::write_run_sheet("m", 6, steps);
  LotToken token = lot_token(6);
  std::int32_t result = -1;
  load(token, result);
  ASSERT_EQ(result, 0);
  // With 699 steps at indices 0 to 698, the end marker takes index 699.
  EXPECT_EQ(engine().model.run_sheets[1].steps[699].toolset, kRunSheetEnd);
  // Recipe 0 on tool set 1 takes 1 + 10 minutes, so the total is 7689.
  EXPECT_EQ(engine().model.raw_process_times[1], 699 * 11);
}

TEST_F(RunSheetTest, MissingFileMessagesForHostAndSubRunSheetRequests) {
  // With lot number 0 there is no lot to skip, so the log has the first line of the refusal only.
  LotToken host_request = lot_token(12, 0);
  std::int32_t result = 0;
  load(host_request, result);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(log(), "\nProcesss m/12.proc is not available.\n");

  // A sub run sheet whose file is incomplete names lot -1; the main sheet still loads.
  tavrin_test::write_run_sheet("m", 13, {{0, 0, 1}});
  // Rework on tool set 0 of process 13 asks for 13 * 1000 + 0, and this file ends after its title.
  tavrin_test::write_file("m/13000.proc", "title\n");
  LotToken token = lot_token(13);
  load(token, result);
  EXPECT_EQ(result, 0);
  EXPECT_NE(log().find("Number of steps missing in m/13000.proc\nLot no. -1 will be skipped.\n"),
            std::string::npos);
  EXPECT_EQ(engine().model.process_index.count(13000), 0u);
}

TEST_F(RunSheetTest, WithoutInputDirectoryAndWithLongPaths) {
  // An empty input directory means the current folder, where the sheet is written next.
  engine().config.in_dir.clear();
  tavrin_test::write_run_sheet(".", 21, {{0, 0}});
  LotToken token = lot_token(21);
  std::int32_t result = -1;
  load(token, result);
  EXPECT_EQ(result, 0);

  // A path of more than 150 characters is used whole.
  engine().config.in_dir = std::string(160, 'd');
  fs::create_directory(engine().config.in_dir);
  tavrin_test::write_run_sheet(engine().config.in_dir, 22, {{0, 0}});
  LotToken deep = lot_token(22);
  load(deep, result);
  EXPECT_EQ(result, 0);
}

TEST_F(RunSheetTest, LotRecordAfterStart) {
  use_fixture_folder();
  LotToken token = lot_token(7);
  token.start_time = 100;
  std::int32_t result = 0;
  load(token, result);
  LotRecord record;
  record.flow_factor = 2.5f;
  update_lot_record_after_start(token, record);
  EXPECT_EQ(record.raw_process_time, 38);
  // The due minute is the start plus raw process time times flow factor: 100 + 38 * 2.5 = 195.
  EXPECT_EQ(record.due, 100 + 95);
  EXPECT_EQ(record.step_count, 3);

  // A process that is not loaded reads entry 0.
  LotRecord unknown;
  // The zeros of entry 0 give a raw time of 0, so the due minute is just the token's start time,
  // which is not set here.
  update_lot_record_after_start(lot_token(99), unknown);
  EXPECT_EQ(unknown.raw_process_time, 0);
  EXPECT_EQ(unknown.due, 0);
  EXPECT_EQ(unknown.step_count, 0);

  // A huge flow factor stops the due minute at the largest minute.
  record.flow_factor = 1e30f;
  update_lot_record_after_start(token, record);
  // 38 * 1e30 is far beyond a 32-bit integer, and converting such a float directly is undefined in
  // C++, so the value has to be limited first.
  EXPECT_EQ(record.due, 2147483647);
}

}  // namespace
}  // namespace tavrin
