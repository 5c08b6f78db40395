// tavrin --load-lots: the lots of a lot status file entered before the first
// minute with their ages, the files and lots the runner refuses, and the
// testbed fab started from the initial WIP its import wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runner_process.h"
#include "test_support.h"

namespace {

using namespace tavrin_test;

// The delivered lot lines of standard output (--lots) by lot number: proc, prod,
// wafers, prio, start, due, stop, dur.
std::map<int, std::vector<int>> delivered_lots(const std::string &out) {
  std::map<int, std::vector<int>> lots;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::vector<int> values(9);
    bool whole = true;
    for (int &value : values) whole = whole && static_cast<bool>(in >> value);
    std::string more;
    if (whole && !(in >> more)) lots[values[0]] = {values.begin() + 1, values.end()};
  }
  return lots;
}

class LoadLots : public ScratchDirTest {
 protected:
  static std::string small_fab() { return fixture("cli/fixtures/small_fab").string(); }
  static std::string snapshot() { return fixture("host/fixtures/snapshot_1440.lstat").string(); }
};

TEST_F(LoadLots, EntersTheLotsOfASnapshotWithTheirAges) {
  const auto result = run_process(
      runner_path(), {"--lots", "--in-dir", small_fab(), "--out-dir", "out", "--load-lots",
                      snapshot(), "-in_strt", "lots.strt", "-t", "3000"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(result.err.find("Entered 3 lots of " + snapshot() +
                            " (snapshot of minute 1440; 2 finished lots left out)"),
            std::string::npos)
      << result.err;
  // The three lots still in the fab at minute 1440 come first; their start
  // minutes keep their distance to the snapshot (a start at 0 becomes 1).
  const auto lots = delivered_lots(result.out);
  const struct {
    int lot;
    std::vector<int> proc_prod_wafers_prio_start;
  } snapshot_lots[] = {
      {1, {1, 3, 25, 0, 1000 - 1440}},
      {2, {1, 4, 20, 1, 1}},
      {3, {1, 3, 25, 2, 1200 - 1440}},
  };
  for (const auto &expected : snapshot_lots) {
    SCOPED_TRACE(expected.lot);
    ASSERT_EQ(lots.count(expected.lot), 1u) << result.out;
    const std::vector<int> &lot = lots.at(expected.lot);
    EXPECT_EQ(std::vector<int>(lot.begin(), lot.begin() + 5), expected.proc_prod_wafers_prio_start);
    EXPECT_EQ(lot[7], lot[6] - lot[4]) << "the duration counts from the kept start";
  }
  // The ten lots of the lot list follow them.
  EXPECT_EQ(lots.size(), 13u) << result.out;
  EXPECT_NE(result.out.find("Finished: minute 3000, 13 lots out"), std::string::npos) << result.out;
}

TEST_F(LoadLots, RefusesAFileOrLotNamingTheLine) {
  const std::string head = "Lot status after simulating for \n1440\nminutes:\n\nLot\tStart\n";
  const std::string good_lot = "1\t0\t0\t1\t1\t25\t0\t0\t0\t2\t0\n";
  const struct {
    const char *file;
    std::string text;
    std::string error;
    bool engine_started;
  } cases[] = {
      {"bad.lstat", head + good_lot + "2\t0\t0\t1\tx\t25\t0\t0\t0\t2\t0\n",
       "bad.lstat, line 7: 'x' is not a valid integer value", false},
      {"process.lstat", head + good_lot + "2\t0\t0\t7\t1\t25\t0\t0\t0\t2\t0\n",
       "process.lstat, line 7: the run sheet of process 7 could not be loaded", true},
      // Step 5 of process 1 is the end of its run sheet, no tool set.
      {"step.lstat", head + "1\t0\t0\t1\t1\t25\t0\t5\t0\t2\t0\n",
       "step.lstat, line 6: the engine did not take the lot of process 1 at step 5", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove("console.log");
    write_file(c.file, c.text);
    const auto result =
        run_process(runner_path(), {"--in-dir", small_fab(), "--out-dir", "out", "--load-lots",
                                    c.file, "-in_strt", "lots.strt", "-t", "3000"});
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_NE(result.err.find("tavrin: " + c.error), std::string::npos) << result.err;
    EXPECT_EQ(fs::exists("console.log"), c.engine_started) << "a bad file stops the run first";
  }
  const auto missing = run_process(runner_path(), {"--load-lots", "missing.lstat", "-t", "100"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_NE(missing.err.find("cannot read missing.lstat"), std::string::npos) << missing.err;

  // Only a single run starts from a file of lots.
  for (const std::vector<std::string> &args : {
           std::vector<std::string>{"--load-lots"},
           std::vector<std::string>{"--batch", "runs.bat", "--load-lots", "wip.lstat"},
           std::vector<std::string>{"--optimise", "--load-lots", "wip.lstat"},
           std::vector<std::string>{"--demo", "--load-lots", "wip.lstat"},
       }) {
    const auto result = run_process(runner_path(), args);
    EXPECT_EQ(result.exit_status, 2) << args.front() << "\n" << result.err;
    EXPECT_NE(result.err.find("--load-lots"), std::string::npos) << result.err;
  }
}

// The testbed's high-volume fab imported and started from its initial WIP: in
// the first week lots leave that were in the fab at minute 0, while without
// them no lot of the lot list is through its route yet.
TEST_F(LoadLots, TheImportedTestbedStartsFromItsWip) {
  auto result = run_process(
      runner_path(), {"--import", fixture("import/fixtures/hvlm").string(), "--out-dir", "hvlm"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::string wip = read_file("hvlm/wip.lstat");
  const int wip_lots = static_cast<int>(std::count(wip.begin(), wip.end(), '\n')) - 5;
  ASSERT_GT(wip_lots, 0);

  const std::vector<std::string> week = {"--lots", "--in-dir",  "hvlm",      "--out-dir",
                                         "out",    "-in_strt",  "lots.strt", "-t",
                                         "10080",  "-set_rand", "1"};
  std::vector<std::string> from_wip = week;
  from_wip.insert(from_wip.end(), {"--load-lots", "hvlm/wip.lstat"});
  result = run_process(runner_path(), from_wip);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(result.err.find("Entered " + std::to_string(wip_lots) + " lots"), std::string::npos)
      << result.err;
  const auto lots = delivered_lots(result.out);
  EXPECT_GT(lots.size(), 100u) << "lots of the initial WIP near the end of their routes leave";
  for (const auto &[lot, values] : lots) {
    EXPECT_LE(lot, wip_lots) << "the lots of the WIP are entered first and leave first";
    EXPECT_EQ(values[4], 1) << "started at minute 0 of the snapshot";
  }

  result = run_process(runner_path(), week);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(delivered_lots(result.out).empty()) << result.out;
}

}  // namespace
