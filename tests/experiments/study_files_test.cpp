// A study's files: the measures read from one run's output files, the plan and
// the commands of its runs, and the summary that --collect builds from a small
// table of runs whose statistics were worked by hand, one failed, one killed and
// one never started among them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "experiments/collect.h"
#include "experiments/run_measures.h"
#include "experiments/summary_file.h"
#include "test_support.h"

namespace {

using namespace tavrin::experiments;
using tavrin_test::fixture;
using tavrin_test::read_file;
using tavrin_test::write_file;
namespace fs = std::filesystem;

// Each test gets its own scratch directory, and relative names such as "s.tsv" are read and
// written there. The tests that need runs start from a copy of one small study in which three runs
// count, which makes every expected number workable by hand.
class StudyFiles : public tavrin_test::ScratchDirTest {
 protected:
  // The fixture's runs: -t 1000 -use 100, output base "fab", six replications.
  StudyPlan fixture_plan() {
    // A copy is needed because the collecting test writes a plan and a summary into this folder;
    // working in place would change the fixture for later tests.
    fs::copy(fixture("experiments/fixtures/study"), scratch(), fs::copy_options::recursive);
    StudyPlan plan;
    plan.name = "fab";
    plan.folder = scratch();
    plan.replications = 6;
    // The output folder is the study folder itself, so replication 1 has its files at rep001/fab.
    plan.points.push_back({1, {"-t", "1000", "-use", "100"}, "/model", scratch().string(), "fab"});
    return plan;
  }
};

// Takes three runs that differ in which files exist, to show which measures appear, which are
// replaced and which stay away.
TEST_F(StudyFiles, MeasuresOfOneRun) {
  const StudyPlan plan = fixture_plan();
  // The two numbers are -use and -t: lots leaving before minute 100 do not count, and time means
  // divide by 1000 - 100 = 900 minutes.
  RunFiles files{scratch() / "rep001" / "fab", scratch() / "rep001.log", 100, 1000};
  const RunMeasures run = read_run_measures(files);
  // Keyed by printed name so that a mismatch reads clearly. Comparing the whole map also fails on
  // a measure that should not be there.
  std::map<std::string, double> named;
  for (const auto &[key, value] : run) named[measure_name(key)] = value;
  // Lot 1 left at minute 80, before -use: three lots count.
  const std::map<std::string, double> expected{
      {"lots_out", 3},
      {"wafers_out", 55},
      {"on_time_share", 2.0 / 3.0},
      {"wip_mean", 1.5},  // (50 * 1 + 450 * 2 + 400 * 1) / 900
      {"cycle_time_mean", 400},
      {"cycle_time_p50", 450},
      {"cycle_time_p90", 490},
      {"cycle_time_p95", 495},
      {"process_1.cycle_time_mean", 350},
      {"process_1.cycle_time_p50", 350},
      {"process_1.cycle_time_p90", 430},
      {"process_1.cycle_time_p95", 440},
      {"process_1.flow_factor", 3.5},
      {"process_2.cycle_time_mean", 500},
      {"process_2.cycle_time_p50", 500},
      {"process_2.cycle_time_p90", 500},
      {"process_2.cycle_time_p95", 500},
      {"process_2.flow_factor", 2},
      {"product_1.cycle_time_mean", 250},
      {"product_1.cycle_time_p50", 250},
      {"product_1.cycle_time_p90", 250},
      {"product_1.cycle_time_p95", 250},
      {"product_2.cycle_time_mean", 475},
      {"product_2.cycle_time_p50", 475},
      {"product_2.cycle_time_p90", 495},
      {"product_2.cycle_time_p95", 497.5},
      {"toolset_0.usage_percent", 28},
      {"toolset_0.buffer_mean", 12.7},
      {"toolset_0.wait_mean", 367},
      {"toolset_1.usage_percent", 82},
      {"toolset_1.buffer_mean", 2.6},
      {"toolset_1.wait_mean", 59},
      {"operator_group_1.operators", 23},
      {"operator_group_2.operators", 1},
  };
  // The three counted lots have cycle times 250, 450 and 500. Their mean is 400; the 90th
  // percentile sits at rank 0.9 * 2 = 1.8, so it is 450 + 0.8 * 50 = 490. Process 1 has the lots
  // of 250 and 450, product 2 those of 450 and 500.
  EXPECT_EQ(named, expected);

  // Without a .wip file, the status lines after -use (11 % on) give the WIP: 2, 4, 3.
  files = {scratch() / "rep002" / "fab", scratch() / "rep002.log", 100, 1000};
  const RunMeasures second = read_run_measures(files);
  EXPECT_EQ(second.at({Scope::kFab, 0, Kind::kWipMeanSampled}), 3.0);
  // The sampled mean has a key of its own, so a summary cannot average it together with the
  // time-weighted one.
  EXPECT_FALSE(second.count({Scope::kFab, 0, Kind::kWipMean}));

  // No .exo: no lot was delivered.
  files = {scratch() / "nothing" / "fab", scratch() / "nothing.log", 100, 1000};
  const RunMeasures empty = read_run_measures(files);
  // A count of nothing is a true 0, but a mean over no lots has no value, so its key is left out
  // instead of being set to 0.
  EXPECT_EQ(empty.at({Scope::kFab, 0, Kind::kLotsOut}), 0.0);
  EXPECT_FALSE(empty.count({Scope::kFab, 0, Kind::kCycleTimeMean}));
}

// One expected row, its numbers in the order of the summary's columns. The count n is a double
// too, so that one loop can compare all of them.
struct SummaryLine {
  const char *measure;
  double n, mean, sd, ci_low, ci_high, min, max;
};

TEST_F(StudyFiles, CollectedSummaryMatchesHandWorkedStatistics) {
  const StudyPlan plan = fixture_plan();
  std::string error;
  // collect_path is given just the folder, so the plan has to be on disk before it is called.
  ASSERT_TRUE(write_plan(plan, error)) << error;
  std::FILE *out = std::tmpfile();
  std::FILE *err = std::tmpfile();
  // Runs 4 (exit status 1), 5 (no exit status: killed) and 6 (never started) are left out.
  EXPECT_EQ(collect_path(scratch().string(), out, err), 1);
  // The stream was just written: reading from it needs a repositioning call first, and the text
  // starts at the beginning.
  std::rewind(err);
  char buffer[4096] = {};
  // The string takes its length from fread, so at most 4095 bytes of messages are kept; anything
  // longer would be cut before the checks below.
  const std::string told(buffer, std::fread(buffer, 1, sizeof buffer - 1, err));
  std::fclose(out);
  std::fclose(err);
  EXPECT_NE(told.find("replication 4 failed with exit status 1"), std::string::npos) << told;
  EXPECT_NE(told.find("replication 5 did not finish"), std::string::npos) << told;
  EXPECT_NE(told.find("replication 6 was not run"), std::string::npos) << told;
  EXPECT_NE(told.find("3 of 6 runs left out"), std::string::npos) << told;

  const auto table = read_summary(scratch() / "fab_summary.tsv");
  ASSERT_TRUE(table);
  const std::vector<std::string> columns{"n", "mean", "sd", "ci_low", "ci_high", "min", "max"};
  // A single design point gives bare column names; in a sweep they carry the job, as in "job1.n".
  EXPECT_EQ(table->columns, columns);
  // t(0.975, 2) = 4.3026527297494639, t(0.975, 1) = 12.706204736174705; run 3 has no
  // lot of process 2, so that measure has two runs.
  const SummaryLine expected[] = {
      {"lots_out", 3, 7.0 / 3, 0.5773502691896258, 0.8991157567501786, 3.7675509099164883, 2, 3},
      {"wafers_out", 3, 46.666666666666664, 7.637626158259733, 27.693751498682857,
       65.63958183465047, 40, 55},
      {"on_time_share", 3, 0.5555555555555555, 0.0962250448649376, 0.31651929279169644,
       0.7945918183194145, 0.5, 2.0 / 3},
      {"cycle_time_mean", 3, 350.1666666666667, 49.7502093797939, 226.58029537884562,
       473.75303795448775, 300.5, 400},
      {"cycle_time_p90", 3, 454.7, 56.10944661997657, 315.31640766587407, 594.0835923341259, 390,
       490},
      {"process_1.flow_factor", 3, 3.168333333333333, 0.28724263843192455, 2.4547830627819245,
       3.8818836038847415, 3, 3.5},
      {"process_2.cycle_time_mean", 2, 450, 70.71067811865476, -185.31023680873523,
       1085.3102368087352, 400, 500},
      {"toolset_0.usage_percent", 3, 31, 3.605551275463989, 22.0433141049704, 39.9566858950296, 28,
       35},
      {"operator_group_1.operators", 3, 24, 1, 21.515862288249668, 26.484137711750332, 23, 25},
  };
  // For lots_out the runs gave 3, 2 and 2: mean 7/3, sd 0.577, half width 4.3027 * 0.577 / sqrt(3)
  // = 1.434, hence 0.899 to 3.768. Process 2 has 400 and 500: half width 12.706 * 70.71 / sqrt(2)
  // = 635.3, so the lower bound is negative and is not cut off at 0.
  for (const auto &line : expected) {
    // Must stay in the order of `columns`, since the loop below pairs the two by index.
    const double values[] = {line.n,       line.mean, line.sd, line.ci_low,
                             line.ci_high, line.min,  line.max};
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const auto value = table->value(line.measure, columns[c]);
      // Stops the test here when the measure or column is missing, as dereferencing an empty
      // optional is undefined.
      ASSERT_TRUE(value) << line.measure << " " << columns[c];
      // Relative tolerance with a floor: 1e-9 for values up to 1, about 1.1e-6 for 1085.3.
      EXPECT_NEAR(*value, values[c], 1e-9 * std::max(1.0, std::fabs(values[c])))
          << line.measure << " " << columns[c];
    }
  }
  // One run gave a WIP series, another status lines only: n = 1, no spread.
  EXPECT_EQ(table->value("wip_mean", "n"), 1.0);
  EXPECT_EQ(table->value("wip_mean", "mean"), 1.5);
  // The field is there but undefined, and reads back as NaN; a missing measure would give no value
  // at all.
  EXPECT_TRUE(std::isnan(*table->value("wip_mean", "sd")));
  EXPECT_EQ(table->value("wip_mean_sampled", "mean"), 3.0);
  // Fab-wide measures come first, then processes, products, tool sets, operator groups.
  ASSERT_GE(table->rows.size(), 2u);
  EXPECT_EQ(table->rows.front().first, "lots_out");
  EXPECT_EQ(table->rows.back().first, "operator_group_2.operators");
}

TEST_F(StudyFiles, SummaryNumbersReadBackExactly) {
  SummaryBlock block;
  // Thirds have no finite binary or decimal form, so rounding in the file would show up in the
  // exact comparisons below.
  block.values[{Scope::kFab, 0, Kind::kOnTimeShare}] = summarise({0.1, 1.0 / 3, 2.0 / 3});
  block.values[{Scope::kFab, 0, Kind::kLotsOut}] = summarise({117});
  std::string error;
  ASSERT_TRUE(write_summary("s.tsv", {block}, error));
  const std::string text = read_file("s.tsv");
  // Shortest round-trip digits; an undefined value is an empty field.
  EXPECT_NE(text.find("lots_out\t1\t117\t\t\t\t117\t117\n"), std::string::npos) << text;
  const auto table = read_summary("s.tsv");
  ASSERT_TRUE(table);
  const Summary s = summarise({0.1, 1.0 / 3, 2.0 / 3});
  // Exact equality on purpose: a tolerance would hide digits lost in writing or reading.
  EXPECT_EQ(table->value("on_time_share", "mean"), s.mean);
  EXPECT_EQ(table->value("on_time_share", "ci_low"), s.ci_low);
  EXPECT_EQ(table->value("on_time_share", "sd"), s.sd);
}

TEST_F(StudyFiles, PlanRunsCommandsAndFile) {
  StudyPlan plan;
  plan.name = "rules";
  // Differs from the output folder /results/a, so the checks can tell where logs go and where
  // result files go.
  plan.folder = scratch() / "logs";
  plan.sweep = true;
  plan.replications = 2;
  plan.seed = 40;
  plan.runner_options = {"--machine-counts", "2,3"};
  plan.points.push_back({3,
                         {"-t", "5000", "-in_dir", "/elsewhere", "-all_cr", "-out_dir", "/x",
                          "-set_rand", "7", "End", "-op"},
                         "/model",
                         "/results/a",
                         "cr"});
  plan.points.push_back({5, {"-all_edd", "-out", "edd"}, "/model", "/results/a", "edd"});
  const auto runs = plan.runs();
  ASSERT_EQ(runs.size(), 4u);
  // Three numberings meet here: index and point count from 0, replication from 1, and the job
  // number 5 comes from the design point. describe() prints the index plus one, hence "run 4".
  EXPECT_EQ(runs[3].index, 3);
  EXPECT_EQ(runs[3].point, 1);
  EXPECT_EQ(runs[3].replication, 2);
  // Seed plus replication, 40 + 2, whatever the design point: both points meet the same seeds, so
  // their runs can be paired.
  EXPECT_EQ(runs[3].seed, 42u);
  EXPECT_EQ(runs[3].dir, fs::path("/results/a/rep002"));
  // Both jobs have a replication 2, so a sweep's log names need the job number to stay apart.
  EXPECT_EQ(runs[3].log, scratch() / "logs" / "job5_rep002.log");
  EXPECT_EQ(plan.describe(runs[3]), "run 4 (job 5, replication 2)");
  EXPECT_EQ(plan.stem(runs[0]), fs::path("/results/a/rep001/cr"));
  // The argument is the position in `points`, not the job number. The second point has no -t and
  // gets 200000.
  EXPECT_EQ(plan.total_minutes(0), 5000);
  EXPECT_EQ(plan.total_minutes(1), 200000);
  // The run's folders replace -in_dir and -out_dir; what follows End is not read;
  // the run's seed comes last, so that it wins.
  const std::vector<std::string> command{
      "/bin/tavrin", "--machine-counts",  "2,3", "--in-dir",  "/model",
      "--out-dir",   "/results/a/rep001", "--",  "-t",        "5000",
      "-all_cr",     "-set_rand",         "7",   "-set_rand", "41"};
  // Options for the runner itself stand before "--", those for the engine after it.
  EXPECT_EQ(plan.command(runs[0], "/bin/tavrin"), command);

  EXPECT_EQ(plan_problem(plan), "");
  fs::create_directories(plan.folder);
  std::string error;
  ASSERT_TRUE(write_plan(plan, error)) << error;
  const auto read = read_plan(plan.plan_file(), error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->name, "rules");
  EXPECT_TRUE(read->sweep);
  EXPECT_EQ(read->seed, 40u);
  ASSERT_EQ(read->points.size(), 2u);
  // The options are stored whole, including the folders and the words after End that command()
  // drops.
  EXPECT_EQ(read->points[0].engine_options, plan.points[0].engine_options);
  EXPECT_EQ(read->points[1].out_base, "edd");
  // The log path is built from the plan's folder, so this also shows that reading restores the
  // folder.
  EXPECT_EQ(read->runs()[3].log, runs[3].log);

  // Two design points writing the same files are refused.
  plan.points[1].out_base = "cr";
  // The job number is not part of the result file names: both points would now write
  // /results/a/rep001/cr.
  EXPECT_NE(plan_problem(plan).find("jobs 3 and 5 would write the same files"), std::string::npos);
  write_file("not_a_plan.tsv", "measure\tn\n");
  EXPECT_FALSE(read_plan("not_a_plan.tsv", error));
}

}  // namespace
