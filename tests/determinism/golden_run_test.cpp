// Golden runs: the lot results (.out, .exo, .prod), the usage report (.use)
// and, for the generated and the demo fab, the lot report at the end (.lstat)
// of fixed runs must stay exactly as checked in, so that work on the engine's
// speed or memory can never change a result unnoticed. Clock texts aside, the files are compared
// byte for byte, for the run in one call and cut into intervals.
//
// The expected files were written by the engine before its minute loop was
// reworked for speed. The generated fab (genfab --toolsets 8 --machines 20
// --processes 2 --steps 40 --minutes 60000) has breakdowns, maintenance, setups
// and unload delays; the demo fab adds batching, base times, the transport
// matrix and operators, here with random unload and exponential process times.
// The overloaded fab (genfab --toolsets 8 --machines 20 --processes 2 --steps 12
// --interval 1 --minutes 5000 --seed 2) starts a lot every minute into a fab
// that can take one every 50 or so, so that its buffers grow to thousands of
// lots; it runs with its own rules (batching with ODD in the first tool set)
// and with each rule for all tool sets, the waiting limits shortened so that
// lots pass them while the queues are long.
// Should a deliberate change of the model alter them, write them anew from a
// run of the changed engine with the options below and say why in the commit.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine_runs.h"
#include "output_files.h"

namespace {

using namespace tavrin_test;

struct GoldenCase {
  const char *name;
  fs::path model;
  std::string options;
  std::int32_t minutes;
  std::string out_name;     // the -out name the files are written under
  std::string golden_name;  // their name in fixtures/expected
};

void PrintTo(const GoldenCase &c, std::ostream *os) {
  *os << c.name;
}

fs::path demo_folder() {
  return fs::path(TAVRIN_TEST_DATA_DIR).parent_path() / "examples" / "demo";
}

const GoldenCase kCases[] = {
    {"generated", fixture("determinism/fixtures/golden_fab"),
     "-in_strt lot_sequence.strt -t 60000 -set_rand 7 -out golden", 60000, "golden", "golden"},
    {"demo", demo_folder(),
     "-in_strt lot_sequence.strt -t 30000 -set_rand 4711 -op -batch_wait 240 -rand_unl 10 "
     "-exp_dur -out demo",
     30000, "demo", "demo_golden"},
    {"overloaded", fixture("determinism/fixtures/overload_fab"),
     "-in_strt lot_sequence.strt -t 5000 -set_rand 5 -out overload", 5000, "overload", "overload"},
    {"overloaded_sptf", fixture("determinism/fixtures/overload_fab"),
     "-in_strt lot_sequence.strt -t 5000 -set_rand 5 -all_sptf -sptf_wait 300 -out overload_sptf",
     5000, "overload_sptf", "overload_sptf"},
    {"overloaded_edd", fixture("determinism/fixtures/overload_fab"),
     "-in_strt lot_sequence.strt -t 5000 -set_rand 5 -all_edd -out overload_edd", 5000,
     "overload_edd", "overload_edd"},
    {"overloaded_wspt", fixture("determinism/fixtures/overload_fab"),
     "-in_strt lot_sequence.strt -t 5000 -set_rand 5 -all_wspt -sptf_wait 300 -batch_wait 200 "
     "-out overload_wspt",
     5000, "overload_wspt", "overload_wspt"},
    {"overloaded_cr", fixture("determinism/fixtures/overload_fab"),
     "-in_strt lot_sequence.strt -t 5000 -set_rand 5 -all_cr -out overload_cr", 5000, "overload_cr",
     "overload_cr"},
    {"overloaded_cr_prio", fixture("determinism/fixtures/overload_fab"),
     "-in_strt lot_prio.strt -t 5000 -set_rand 5 -all_cr -p1 -batch_wait 200 -out overload_cr_prio",
     5000, "overload_cr_prio", "overload_cr_prio"},
};

::testing::AssertionResult matches_golden(const fs::path &out_dir, const GoldenCase &c,
                                          const char *extension) {
  const fs::path actual = out_dir / (c.out_name + extension);
  const fs::path expected = fixture("determinism/fixtures/expected/" + c.golden_name + extension);
  if (!fs::exists(actual)) return ::testing::AssertionFailure() << actual << " was not written";
  const std::string got = without_clock_texts(read_file(actual));
  const std::string want = without_clock_texts(read_file(expected));
  if (got == want) return ::testing::AssertionSuccess();
  std::size_t line = 1;
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) {
    if (got[at] == '\n') ++line;
    ++at;
  }
  return ::testing::AssertionFailure()
         << actual << " differs from " << expected << " at line " << line;
}

void expect_golden_files(const fs::path &out_dir, const GoldenCase &c) {
  for (const char *extension : {".out", ".use", ".exo", ".prod"})
    EXPECT_TRUE(matches_golden(out_dir, c, extension));
  // The overloaded fabs start thousands of lots, too long a report to keep.
  if (c.name == std::string("generated") || c.name == std::string("demo")) {
    EXPECT_TRUE(matches_golden(out_dir, c, ("_" + std::to_string(c.minutes) + ".lstat").c_str()));
  }
}

class GoldenRun : public ScratchDirTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenRun, WholeRunMatchesTheCheckedInFiles) {
  const GoldenCase &c = GetParam();
  const RunResult run = run_engine(c.options, c.model, "whole", c.minutes);
  ASSERT_TRUE(run.ok) << run.problem;
  expect_golden_files("whole", c);
}

TEST_P(GoldenRun, RunInIntervalsMatchesTheCheckedInFiles) {
  const GoldenCase &c = GetParam();
  // A prime interval length cuts through maintenance periods and even minutes alike.
  const RunResult run = run_engine(c.options, c.model, "pieces", c.minutes, 7919);
  ASSERT_TRUE(run.ok) << run.problem;
  expect_golden_files("pieces", c);
}

INSTANTIATE_TEST_SUITE_P(Fabs, GoldenRun, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
