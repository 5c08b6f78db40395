// The arithmetic of the tool count optimisation: rounding, objective, marks and move,
// temperature and acceptance.
#include "studies/annealing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "studies/wip_statistics.h"

namespace {

using namespace tavrin::studies;

TEST(Annealing, RoundsHalvesToEven) {
  const struct {
    double value;
    std::int64_t rounded;
  } cases[] = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {2.4999999, 2},
      {2.5000001, 3},
      {-2.5000001, -3},
      {7.0, 7},
      {1234567.5, 1234568},
      {1234568.5, 1234568},
  };
  for (const auto &c : cases) EXPECT_EQ(round_half_even(c.value), c.rounded) << c.value;
  EXPECT_EQ(round_half_even(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(round_half_even(-1e300), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(round_half_even(std::nan("")), 0);
}

TEST(Annealing, ObjectiveRoundsEachToolSetsDepreciation) {
  // Half of the depreciation period simulated: each machine costs half its price.
  const double factor = depreciation_factor(150000, 50000, 200000);
  EXPECT_DOUBLE_EQ(factor, 0.5);
  // 2.5 and 2.5 round to 2 each (4 in all), where rounding the sum would give 5;
  // 3 * 7 / 2 = 10.5 rounds to 10.
  EXPECT_EQ(run_objective(10, 3, factor, {1, 1, 3}, {5, 5, 7}), 30 - 2 - 2 - 10);
  // Revenue times wafers beyond 32 bits, and machine values beyond 32 bits.
  EXPECT_EQ(run_objective(100000, 100000, 1.0, {50}, {100000000}),
            std::int64_t{10000000000} - std::int64_t{5000000000});
  EXPECT_EQ(run_objective(1000, 0, 0.1, {}, {}), 0);
}

TEST(Annealing, MarksFireOnlyOnStrictComparisonsWithinTheBounds) {
  const UsageThresholds thresholds;  // 25, 40, 65
  const struct {
    const char *name;
    int last_use, mean_use, cur, min, max;
    bool del_min, del_mid, add;
  } cases[] = {
      {"idle last machine", 10, 10, 3, 1, 5, true, true, false},
      {"last use exactly Min %", 25, 25, 3, 1, 5, false, true, false},
      {"last use exactly Mid %", 40, 40, 3, 1, 5, false, false, false},
      {"at its minimum", 0, 0, 2, 2, 5, false, false, false},
      {"two machines left", 30, 30, 2, 1, 5, false, false, false},
      {"busy", 90, 70, 3, 1, 5, false, false, true},
      {"mean use exactly Max %", 90, 65, 3, 1, 5, false, false, false},
      {"busy at its maximum", 90, 99, 5, 1, 5, false, false, false},
      {"idle last machine of a busy set", 10, 70, 3, 1, 5, true, true, true},
  };
  for (const auto &c : cases) {
    const auto marks = usage_marks(c.last_use, c.mean_use, c.cur, c.min, c.max, thresholds);
    EXPECT_EQ(marks.del_min, c.del_min) << c.name;
    EXPECT_EQ(marks.del_mid, c.del_mid) << c.name;
    EXPECT_EQ(marks.add, c.add) << c.name;
  }
}

TEST(Annealing, MoveRemovesBeforeAddingAndStaysWithinTheBounds) {
  const struct {
    ToolsetMarks marks;
    int cur, min, max, tried;
  } cases[] = {
      {{false, false, false}, 3, 1, 5, 3},
      {{true, false, false}, 3, 1, 5, 2},
      {{false, true, false}, 3, 1, 5, 2},
      {{false, false, true}, 3, 1, 5, 4},
      {{true, true, true}, 3, 1, 5, 2},
      // Marks kept from an earlier move ("SA only") may point past a bound.
      {{true, false, false}, 1, 1, 5, 1},
      {{false, false, true}, 5, 1, 5, 5},
      // A count outside the bounds is brought back.
      {{false, false, false}, 9, 1, 5, 5},
      {{false, false, false}, 0, 1, 5, 1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(proposed_count(c.marks, c.cur, c.min, c.max), c.tried)
        << c.cur << " in " << c.min << ".." << c.max;
}

TEST(Annealing, TemperatureCoolsWithTheLogarithmOfTheIteration) {
  EXPECT_NEAR(annealing_temperature(1000000, 1), 1000000, 1e-3);
  EXPECT_DOUBLE_EQ(annealing_temperature(1000000, 2), 1000000 / std::log(3.718281828));
  EXPECT_DOUBLE_EQ(annealing_temperature(1000000, 499), 1000000 / std::log(500.718281828));
  EXPECT_GT(annealing_temperature(1000, 2), annealing_temperature(1000, 3));
}

TEST(Annealing, AcceptsBetterAlwaysEqualSurelyAndWorseByChance) {
  EXPECT_DOUBLE_EQ(acceptance_probability(500, 500, 1000), 1.0);
  EXPECT_DOUBLE_EQ(acceptance_probability(500, 500, 0), 1.0);
  EXPECT_DOUBLE_EQ(acceptance_probability(400, 500, 1000), std::exp(-0.1));
  EXPECT_DOUBLE_EQ(acceptance_probability(600, 500, 1000), 1.0);
  EXPECT_DOUBLE_EQ(acceptance_probability(400, 500, 0), 0.0);
  EXPECT_DOUBLE_EQ(acceptance_probability(-2000000000, 0, 1), 0.0);

  EXPECT_EQ(accept_run(600, 500, 1.0, 0.999999), kBetter);
  // An equal objective has probability 1, and every draw in [0, 1) is below it.
  EXPECT_EQ(accept_run(500, 500, acceptance_probability(500, 500, 1000), 0.999999), kByChance);
  EXPECT_EQ(accept_run(400, 500, std::exp(-0.1), std::exp(-0.1) - 1e-9), kByChance);
  EXPECT_EQ(accept_run(400, 500, std::exp(-0.1), std::exp(-0.1)), kRejected);
}

TEST(WipStatisticsTest, SamplesFromTheStatisticsStartOnly) {
  WipStatistics wip;
  wip.start(50000, 200000);
  EXPECT_EQ(wip.use_percent(), 25);
  wip.sample(25, 999);  // not above the start
  EXPECT_EQ(wip.mean(), 0.0);
  wip.sample(26, 10);
  EXPECT_DOUBLE_EQ(wip.mean(), 10.0);
  EXPECT_DOUBLE_EQ(wip.variance(), 0.0);
  wip.sample(27, 20);  // mean 15, squared deviation 25, variance of the mean 25 / 2 / 1
  EXPECT_DOUBLE_EQ(wip.mean(), 15.0);
  EXPECT_DOUBLE_EQ(wip.variance(), 12.5);
  wip.start(0, 200000);
  EXPECT_EQ(wip.use_percent(), 0);
  EXPECT_EQ(wip.mean(), 0.0);
  // A statistics start that is not a whole percentage is truncated: 33.33 -> 33.
  wip.start(1, 3);
  EXPECT_EQ(wip.use_percent(), 33);
}

}  // namespace
