// Values at the ends of the 32-bit range from the model files and the options:
// times and counts stop at the range's ends instead of wrapping (the sanitizer
// build fails any run that wraps), and a huge lot's yield costs a few draws.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "core_fixture.h"

namespace core_test {
namespace {

using namespace tavrin;

class RangeEndsTest : public CoreRunTest {};

// Tool set 0 sends its lots on to tool set 1.
Model two_toolsets(const ToolsetLine &first) {
  Model model;
  model.toolsets = {first, ToolsetLine().recipe(0, 10)};
  model.run_sheets = {{1, {{0, 0}, {1, 0}}}};
  model.lot_start = "lots\nrelative\nheader\n" + lot_line(1, 1, 7, 0, 25, 10, 0);
  return model;
}

TEST_F(RangeEndsTest, LongestTransportNeverArrives) {
  two_toolsets(ToolsetLine().recipe(0, 10).set(kUnlD, INT32_MAX)).write();
  ASSERT_EQ(init("-t 10000"), 0);
  ASSERT_EQ(sim(500), 500);
  ASSERT_EQ(queue(0).departures().size(), 1u);
  EXPECT_EQ(queue(0).departures().front().ready_time, INT32_MAX);
  EXPECT_EQ(queue(1).arrivals, 0);
  EXPECT_EQ(engine().lots.wip_count, 1);
}

TEST_F(RangeEndsTest, LongestRandomUnloadTimeKeepsTheLotOnTheMachine) {
  two_toolsets(ToolsetLine().recipe(0, 10).set(kPostDelay, 5)).write();
  ASSERT_EQ(init("-t 10000 -rand_unl 2147483647"), 0);
  ASSERT_EQ(sim(500), 500);
  EXPECT_EQ(group(0).slots[0].state, machine_state::kPostDelay);
  EXPECT_EQ(group(0).slots[0].duration, INT32_MAX);
  EXPECT_EQ(queue(0).processed, 0);
}

// An alternatives count past the run sheet's end: the lot is worked at the first
// alternative and then has no step left, like any lot sent past its run sheet.
TEST_F(RangeEndsTest, AlternativesCountPastTheRunSheet) {
  Model model;
  model.toolsets = {ToolsetLine().recipe(0, 10)};
  model.run_sheets = {{1, {{kAlternativeToolsets, INT32_MAX}, {0, 0}}}};
  model.lot_start = "lots\nrelative\nheader\n" + lot_line(1, 1, 7, 0, 25, 10, 0);
  model.write();
  ASSERT_EQ(init("-t 10000"), 0);
  ASSERT_EQ(sim(500), 500);
  EXPECT_EQ(queue(0).processed, 1);
  EXPECT_EQ(engine().lots.wip_count, 0);
  EXPECT_TRUE(engine().stats.finished_lots.empty());
}

// Random lots whose wafer counts lie at either end of the range go through a
// tool set and a batching one; the wafer sums stop at the end they run into.
TEST_F(RangeEndsTest, WaferSumsOfRandomLotsStopAtTheRangeEnds) {
  const struct {
    const char *wafers;  // waf_min waf_max of the parameter line
    std::int32_t sum;
  } cases[] = {
      {"2147483000 2147483647", INT32_MAX},
      {"-2147483648 -2147483000", INT32_MIN},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.wafers);
    fresh_load();
    Model model;
    model.toolsets = {
        ToolsetLine().recipe(0, 2),
        ToolsetLine().recipe(0, 2).set(kMinBatches, 1).set(kMaxBatches, 4),
    };
    model.run_sheets = {{1, {{0, 0}, {1, 0}}}};
    model.lot_start = std::string("lots\nrandom\nheader\n1 7 0 0 0 ") + c.wafers + " 0 0 3\n";
    model.write();
    ASSERT_EQ(init("-t 400 -batch_wait 1"), 0);
    ASSERT_EQ(sim(399), 399);
    EXPECT_GT(engine().stats.lots_out, 2);
    EXPECT_EQ(engine().stats.wafers_out, c.sum);
    EXPECT_EQ(group(0).slots[0].wafers_done, c.sum);
  }
}

// The seed is a generator state: advanced by each tool set, it wraps at the end
// of the range like the states it seeds.
TEST_F(RangeEndsTest, LargestSeedWrapsAsTheToolsetsAdvanceIt) {
  Model model = two_toolsets(ToolsetLine().recipe(0, 10));
  model.toolsets.push_back(ToolsetLine());
  model.write();
  ASSERT_EQ(init("-t 10000 -set_rand 2147483647"), 0);
  EXPECT_EQ(engine().config.seed, INT32_MIN + 2);  // 2^31 - 1 + 0 + 1 + 2
  EXPECT_EQ(queue(2).rework_rng.state(), 2147483650u + 2);
}

// The base time of a wafer-scaled tool set grows with the wafers: for a huge
// lot it ends at the last minute, and the lot is not handed back.
TEST_F(RangeEndsTest, BaseTimeOfAHugeLot) {
  Model model;
  model.toolsets = {ToolsetLine().set(kMinWafers, 5).set(kBaseTime, 100)};
  model.run_sheets = {{1, {{0, 0}}}};
  model.lot_start = "lots\nrelative\nheader\n" + lot_line(1, 1, 7, 0, INT32_MAX, 10, 0);
  model.write();
  ASSERT_EQ(init("-t 10000"), 0);
  ASSERT_EQ(sim(500), 500);
  ASSERT_EQ(group(0).cascade_heap[0].size(), 1u);
  EXPECT_EQ(group(0).cascade_heap[0].front().ready_time, INT32_MAX);
  EXPECT_EQ(queue(0).processed, 0);
}

// Lots up to 1000 wafers draw each wafer's yield; a larger lot draws its loss as
// one count, which lies close to the mean.
TEST_F(RangeEndsTest, WaferYieldOfAHugeLot) {
  Model model;
  model.toolsets = {ToolsetLine().recipe(0, 10)};
  model.run_sheets = {{1, {{0, 0}}}};
  model.lot_start = "lots\nrelative\nheader\n" + lot_line(1, 1, 7, 0, INT32_MAX, 10, 0);
  model.write();
  ASSERT_EQ(init("-t 10000 -waf_y 50"), 0);
  ASSERT_EQ(sim(100), 100);
  ASSERT_EQ(engine().stats.lots_processed, 1);
  const double spread = std::sqrt(INT32_MAX * 0.25);  // of the binomial count
  EXPECT_NEAR(engine().stats.finished_lots.back().wafers, INT32_MAX * 0.5, 6 * spread);
}

}  // namespace
}  // namespace core_test
