// The model folders that ship or are made with the project: the generator's
// output is well formed, deterministic and runs; the demo fab is consistent and
// gives the same results twice with its fixed seed.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fab_generator.h"
#include "runner_process.h"
#include "test_support.h"

namespace {

using namespace tavrin_test;
namespace genfab = tavrin::genfab;

// A final newline adds no empty line, while blank lines in between are kept. The line counts
// checked below rely on this: three leading lines and N rows give N + 3.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Stops at the first field that is not a number: "12 x 5" gives only 12, and a line of text gives
// an empty vector.
std::vector<long> numbers_of(const std::string &line) {
  std::vector<long> values;
  std::istringstream in(line);
  for (long value; in >> value;) values.push_back(value);
  return values;
}

// A model folder read back the way the engine reads it, for consistency checks.
struct ModelFolder {
  // One entry for each row in file order, so the index is the tool set number the run sheets refer
  // to.
  std::vector<std::vector<long>> toolsets;  // 37 values each
  std::map<int, std::vector<std::vector<long>>>
      sheets;  // process -> steps (toolset, recipe, rework)
};

// Checks the tool set file layout (tab-separated lines of 37 values) and reads it.
void read_toolsets(const fs::path &file, ModelFolder &model) {
  // The second line holds the number of rows and the rows start at the fourth, hence the index 1
  // and the offset 3. A failed ASSERT leaves only this helper; the calling test goes on with the
  // rows read so far.
  const auto lines = lines_of(read_file(file));
  ASSERT_GE(lines.size(), 3u) << file;
  const long count = numbers_of(lines[1]).at(0);
  ASSERT_GE(lines.size(), static_cast<std::size_t>(count) + 3) << file;
  for (long t = 0; t < count; ++t) {
    const std::string &line = lines[static_cast<std::size_t>(t) + 3];
    // 36 tabs separate 37 columns. The size check below adds that each column is a number, as
    // numbers_of would stop early at anything else.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 36) << "tool set " << t;
    model.toolsets.push_back(numbers_of(line));
    EXPECT_EQ(model.toolsets.back().size(), 37u) << "tool set " << t;
  }
}

// Has the same three leading lines as the tool set file, but here the line count must match
// exactly, so nothing may follow the last step.
void read_sheet(const fs::path &file, int process, ModelFolder &model) {
  const auto lines = lines_of(read_file(file));
  ASSERT_GE(lines.size(), 3u) << file;
  const long steps = numbers_of(lines[1]).at(0);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(steps) + 3) << file;
  // Creates the entry at once, so a sheet without steps is still found by its process number.
  auto &sheet = model.sheets[process];
  for (long s = 0; s < steps; ++s) {
    auto values = numbers_of(lines[static_cast<std::size_t>(s) + 3]);
    ASSERT_GE(values.size(), 3u) << file << " step " << s + 1;
    values.erase(values.begin());  // the step label
    // Brings each step to tool set, recipe and rework: a line "4 7 2" becomes {7, 2, 0}, and "4 7
    // 2 1 9" becomes {7, 2, 1}.
    values.resize(3, 0);
    sheet.push_back(values);
  }
}

// Every step names a tool set with a process time for its recipe, or a marker
// followed by a tool set step; every rework value has its sub run sheet.
void expect_consistent(const ModelFolder &model, bool allow_markers) {
  const long toolsets = static_cast<long>(model.toolsets.size());
  for (const auto &[process, steps] : model.sheets) {
    for (std::size_t s = 0; s < steps.size(); ++s) {
      const long toolset = steps[s][0], recipe = steps[s][1], rework = steps[s][2];
      // Values from 9900 up are markers, not indexes into toolsets. 9999 may stand anywhere, even
      // last; any other marker needs a real tool set in the next step.
      if (toolset >= 9900) {
        EXPECT_TRUE(allow_markers) << process << " step " << s + 1;
        if (toolset == 9999) continue;
        // Has to be an ASSERT, because the next line reads steps[s + 1].
        ASSERT_LT(s + 1, steps.size()) << process << ": a marker ends the run sheet";
        EXPECT_LT(steps[s + 1][0], toolsets) << process << ": marker followed by a marker";
        continue;
      }
      ASSERT_LT(toolset, toolsets) << process << " step " << s + 1;
      // The process times fill columns 28 to 36, one for each recipe from 0 to 8, so recipe 9
      // would read past the 37 values.
      ASSERT_LT(recipe, 9) << process << " step " << s + 1;
      EXPECT_GT(model.toolsets[static_cast<std::size_t>(toolset)][28 + recipe], 0)
          << process << " step " << s + 1 << ": recipe without a process time";
      // A sub run sheet is numbered process * 1000 + tool set: rework at tool set 7 in process 2
      // needs sheet 2007. Sheets numbered 1000 and above are not asked for sub sheets of their
      // own.
      if (rework > 0 && process < 1000) {
        EXPECT_TRUE(model.sheets.count(process * 1000 + static_cast<int>(toolset)))
            << process << " step " << s + 1 << ": no sub run sheet";
      }
    }
  }
}

// Each case breaks a single limit and must be refused both ways: by a message from check_spec and
// by an exception from generate_fab. With 101 machines on 2 tool sets, one of them would need at
// least 51.
TEST(Generator, RefusesFabsBeyondTheEngineLimits) {
  struct Case {
    const char *name;
    genfab::FabSpec spec;
  };
  const Case cases[] = {
      {"129 tool sets", {129, 200, 1, 10, 0.8, 10000, 1}},
      {"fewer machines than tool sets", {10, 9, 1, 10, 0.8, 10000, 1}},
      {"51 machines per tool set", {2, 101, 1, 10, 0.8, 10000, 1}},
      {"700 steps", {10, 20, 1, 700, 0.8, 10000, 1}},
      {"utilisation above 1", {10, 20, 1, 10, 1.2, 10000, 1}},
      {"no processes", {10, 20, 0, 10, 0.8, 10000, 1}},
  };
  for (const auto &c : cases) {
    EXPECT_FALSE(genfab::check_spec(c.spec).empty()) << c.name;
    EXPECT_THROW(genfab::generate_fab(c.spec), std::invalid_argument) << c.name;
  }
  // The largest values must still pass together: 128 tool sets with 50 machines each make the
  // 6400.
  EXPECT_TRUE(genfab::check_spec({128, 6400, 6, 699, 1.0, 525600, 7}).empty());
}

TEST(Generator, SameSeedSameFilesOtherSeedOtherFiles) {
  const genfab::FabSpec spec{12, 40, 3, 60, 0.85, 100000, 42};
  const auto first = genfab::generate_fab(spec);
  const auto again = genfab::generate_fab(spec);
  EXPECT_EQ(first.files, again.files);
  auto other_spec = spec;
  // Only the seed differs, so any difference in the files comes from it.
  other_spec.seed = 43;
  EXPECT_NE(genfab::generate_fab(other_spec).files, first.files);
}

TEST(Generator, MeetsTheTargetAndSpreadsTheMachines) {
  const genfab::FabSpec spec{100, 300, 3, 300, 0.85, 525600, 5};
  const auto fab = genfab::generate_fab(spec);
  double highest = 0.0;
  for (double u : fab.utilisation) highest = std::max(highest, u);
  // The busiest tool set has to hit the target itself, which also keeps the others at or below it.
  EXPECT_NEAR(highest, 0.85, 1e-9);
  EXPECT_GT(fab.lots, 0);

  // The process id keeps test processes running at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("genfab_" + std::to_string(::getpid()));
  std::string error;
  ASSERT_TRUE(genfab::write_fab(fab, folder, error)) << error;
  ModelFolder model;
  read_toolsets(folder / "mach_dat.mset", model);
  long machines = 0;
  for (const auto &row : model.toolsets) {
    EXPECT_GE(row[1], 1);
    EXPECT_LE(row[1], 50);
    machines += row[1];
  }
  // Column 1 is the machine count, and its sum over the tool sets must give back the 300 that were
  // asked for.
  EXPECT_EQ(machines, 300);
  for (int p = 1; p <= 3; ++p) read_sheet(folder / (std::to_string(p) + ".proc"), p, model);
  expect_consistent(model, false);
  // Lot starts rise strictly (one regular lot per minute at most) within the span.
  const auto lots = lines_of(read_file(folder / "lot_sequence.strt"));
  ASSERT_EQ(lots.size(), static_cast<std::size_t>(fab.lots) + 3);
  EXPECT_EQ(lots[1], "absolute");
  // Makes the loop demand that the first lot starts at minute 4 or later; from then on each start
  // must exceed the one before.
  long previous = 3;
  for (std::size_t i = 3; i < lots.size(); ++i) {
    const auto values = numbers_of(lots[i]);
    ASSERT_EQ(values.size(), 8u) << lots[i];
    EXPECT_GT(values[5], previous) << lots[i];
    EXPECT_LT(values[5], 525600) << lots[i];
    previous = values[5];
  }
  fs::remove_all(folder);
}

class GeneratedFabRun : public ScratchDirTest {};

TEST_F(GeneratedFabRun, LoadsAndRuns) {
  const genfab::FabSpec spec{8, 20, 2, 30, 0.8, 40000, 3};
  const auto fab = genfab::generate_fab(spec);
  std::string error;
  ASSERT_TRUE(genfab::write_fab(fab, "fab", error)) << error;
  std::vector<std::string> args{"--in-dir", "fab", "--out-dir", "out"};
  // The generated options come as one string, while run_process takes one element per argument, so
  // they are split at white space.
  std::istringstream options(fab.command_line);
  for (std::string option; options >> option;) args.push_back(option);
  const auto result = run_process(runner_path(), args);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(result.err.find("Initialization completed"), std::string::npos) << result.err;
  const auto lots_out = result.out.find(" lots out");
  // Without this, the search for ", 0 lots out" below would also succeed on output that has no lot
  // count. The comma and space there keep a count such as 10 from matching.
  ASSERT_NE(lots_out, std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Finished: minute 40000, "), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find(", 0 lots out"), std::string::npos) << result.out;
  EXPECT_TRUE(fs::exists("out/tavrin.use"));
}

TEST(DemoFab, ModelFilesAreConsistent) {
  const fs::path demo = fs::path(TAVRIN_TEST_DATA_DIR).parent_path() / "examples" / "demo";
  ModelFolder model;
  read_toolsets(demo / "mach_dat.mset", model);
  ASSERT_EQ(model.toolsets.size(), 13u);
  for (const auto &entry : fs::directory_iterator(demo)) {
    if (entry.path().extension() != ".proc") continue;
    // The file name is the process number, so 2007.proc is stored under 2007, where
    // expect_consistent looks for sub run sheets.
    read_sheet(entry.path(), std::stoi(entry.path().stem().string()), model);
  }
  EXPECT_EQ(model.sheets.size(), 7u);
  expect_consistent(model, true);

  // Every setup kind, both batching kinds and the maintenance kinds are in use.
  std::set<long> setup_kinds, maintenance_kinds;
  bool lot_batching = false, wafer_batching = false, gamma_shape = false, matrix = false;
  for (const auto &row : model.toolsets) {
    // Columns 15 and 18 both hold an interval whose size also tells its kind: 500 is kind 0,
    // 2000500 kind 1 and 3000500 kind 2. An interval of 0 adds no kind.
    setup_kinds.insert(row[22]);
    for (long interval : {row[15], row[18]})
      if (interval > 0)
        maintenance_kinds.insert(interval > 3000000 ? 2 : interval > 2000000 ? 1 : 0);
    lot_batching |= row[4] > 0 && row[4] < 1000 && row[3] > 1;
    wafer_batching |= row[4] > 1000 && row[3] > 1001;
    gamma_shape |= row[12] >= 100000 && row[13] >= 100000;
    matrix |= row[10] < 0;
  }
  EXPECT_EQ(setup_kinds, (std::set<long>{0, 1, 2, 11, 12, 21, 22}));
  EXPECT_EQ(maintenance_kinds, (std::set<long>{0, 1, 2}));
  EXPECT_TRUE(lot_batching && wafer_batching && gamma_shape && matrix);
  // The transport matrix covers every pair of tool sets.
  const auto fto = lines_of(read_file(demo / "mach_dat.fto"));
  // Two leading lines and one row for each of the 13 tool sets. A row holds 14 numbers, one more
  // than there are tool sets.
  ASSERT_EQ(fto.size(), 15u);
  for (std::size_t i = 2; i < fto.size(); ++i) EXPECT_EQ(numbers_of(fto[i]).size(), 14u) << i;
}

// The lines of an output file that do not carry the time of day.
std::string without_clock_lines(const std::string &text) {
  std::string kept;
  for (const auto &line : lines_of(text)) {
    // Only a match at the start of the line drops it; a line with "End:" further in is still
    // compared.
    if (line.rfind("Start:", 0) == 0 || line.rfind("End:", 0) == 0 ||
        line.rfind("Simulation time:", 0) == 0 || line.rfind("Buffer and machine usage", 0) == 0)
      continue;
    kept += line + "\n";
  }
  return kept;
}

class DemoRun : public ScratchDirTest {};

TEST_F(DemoRun, SameSeedGivesIdenticalFiles) {
  const char *extensions[] = {".out", ".exo", ".prod", ".use", ".opo",
                              ".wip", ".buf", ".tra",  ".occ", ".scp"};
  for (const char *run : {"first", "second"}) {
    fs::create_directories(run);
    // The runner writes to "out" below the current directory, so each run gets its own folder.
    // Going back before the exit status is checked keeps the relative paths below valid.
    fs::current_path(run);
    const auto result = run_process(runner_path(), {"--demo"});
    fs::current_path("..");
    ASSERT_EQ(result.exit_status, 0) << run << "\n" << result.err;
    EXPECT_NE(result.out.find("Results are in "), std::string::npos) << result.out;
  }
  for (const char *extension : extensions) {
    const fs::path first = fs::path("first/out") / (std::string("demo") + extension);
    const fs::path second = fs::path("second/out") / (std::string("demo") + extension);
    ASSERT_TRUE(fs::exists(first)) << first;
    // Two empty files would compare equal, so the first must have content.
    EXPECT_FALSE(read_file(first).empty()) << first;
    EXPECT_EQ(without_clock_lines(read_file(first)), without_clock_lines(read_file(second)))
        << extension;
  }
}

}  // namespace
