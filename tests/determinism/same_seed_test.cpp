// The same seed and inputs give byte-identical output files (clock texts
// aside): across two runs of the demo fab through the exports, across runs cut
// into different intervals, and for a generated fab. A different seed changes
// the results, so the comparisons are not empty.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine_runs.h"
#include "output_files.h"

namespace {

using namespace tavrin_test;

// A quarter of the demo's year keeps the sanitizer build quick; every kind of
// tool set and lot stream of the demo is busy well before then.
constexpr std::int32_t kDemoMinutes = 131400;

std::string demo_options(int seed) {
  return "-in_strt lot_sequence.strt -t " + std::to_string(kDemoMinutes) +
         " -use 43200 -set_rand " + std::to_string(seed) +
         " -op -cost -trace 2 -batch_wait 240 -lot_y 99 -waf_y 99 -out demo";
}

fs::path demo_folder() {
  return fs::path(TAVRIN_TEST_DATA_DIR).parent_path() / "examples" / "demo";
}

class DemoDeterminism : public ScratchDirTest {};

TEST_F(DemoDeterminism, TwoRunsGiveIdenticalFiles) {
  const RunResult first = run_engine(demo_options(4711), demo_folder(), "first", kDemoMinutes);
  ASSERT_TRUE(first.ok) << first.problem;
  const RunResult second = run_engine(demo_options(4711), demo_folder(), "second", kDemoMinutes);
  ASSERT_TRUE(second.ok) << second.problem;
  EXPECT_TRUE(same_outputs("first", "second"));
  EXPECT_FALSE(first.lot_texts.empty());
  EXPECT_EQ(first.lot_texts, second.lot_texts);
}

TEST_F(DemoDeterminism, IntervalsOfAnyLengthGiveTheSameRun) {
  const RunResult whole = run_engine(demo_options(4711), demo_folder(), "whole", kDemoMinutes);
  ASSERT_TRUE(whole.ok) << whole.problem;
  // An odd interval length cuts through every periodic activity at a new place.
  const RunResult pieces =
      run_engine(demo_options(4711), demo_folder(), "pieces", kDemoMinutes, 7919);
  ASSERT_TRUE(pieces.ok) << pieces.problem;
  EXPECT_TRUE(same_outputs("whole", "pieces"));
  EXPECT_EQ(whole.lot_texts, pieces.lot_texts);
}

TEST_F(DemoDeterminism, AnotherSeedGivesOtherResults) {
  ASSERT_TRUE(run_engine(demo_options(4711), demo_folder(), "a", kDemoMinutes).ok);
  ASSERT_TRUE(run_engine(demo_options(4712), demo_folder(), "b", kDemoMinutes).ok);
  EXPECT_NE(output_files("a").at("demo.out"), output_files("b").at("demo.out"));
}

class GeneratedFabDeterminism : public ScratchDirTest {};

// The engine options the generator wrote into its summary ("run with: ...").
std::string generated_options(const fs::path &folder) {
  std::ifstream summary(folder / "genfab.txt");
  const std::string marker = "<this folder> ";
  for (std::string line; std::getline(summary, line);) {
    const auto at = line.find(marker);
    if (line.rfind("run with:", 0) == 0 && at != std::string::npos) {
      return line.substr(at + marker.size());
    }
  }
  return {};
}

TEST_F(GeneratedFabDeterminism, TwoRunsGiveIdenticalFiles) {
  const auto made = run_process(
      bin_dir() / "genfab", {"--out", "fab", "--toolsets", "12", "--machines", "40", "--processes",
                             "2", "--steps", "60", "--minutes", "60000", "--seed", "17"});
  ASSERT_EQ(made.exit_status, 0) << made.err;
  const std::string options = generated_options("fab");
  ASSERT_NE(options.find("-t 60000"), std::string::npos) << options;

  const RunResult first = run_engine(options, "fab", "first", 60000);
  ASSERT_TRUE(first.ok) << first.problem;
  const RunResult second = run_engine(options, "fab", "second", 60000);
  ASSERT_TRUE(second.ok) << second.problem;
  EXPECT_TRUE(same_outputs("first", "second"));
  EXPECT_FALSE(first.lot_texts.empty());
  EXPECT_EQ(first.lot_texts, second.lot_texts);
}

}  // namespace
