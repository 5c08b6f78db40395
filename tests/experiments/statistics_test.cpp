// The statistics of a study: Student t quantiles against values computed
// independently to 30 digits, the mean, standard deviation and interval of a
// small set worked by hand, the percentile definition, and paired differences.
#include "experiments/statistics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "experiments/paired_differences.h"

namespace {

using namespace tavrin::experiments;

struct QuantileCase {
  double p;
  int df;
  double expected;
};

TEST(Statistics, StudentTQuantilesMatchReferenceValues) {
  // Both sides of the switch from the exact series to the expansion (1000).
  const QuantileCase cases[] = {
      {0.975, 1, 12.706204736174705},
      {0.975, 2, 4.3026527297494639},
      {0.975, 3, 3.1824463052837096},
      {0.975, 4, 2.7764451051977944},
      {0.975, 5, 2.5705818356363155},
      {0.975, 9, 2.2621571627982055},
      {0.975, 10, 2.2281388519862747},
      {0.975, 29, 2.0452296421327043},
      {0.975, 30, 2.0422724563012383},
      {0.975, 100, 1.9839715185235523},
      {0.975, 999, 1.96234146113345},
      {0.975, 1000, 1.9623390808264085},
      {0.975, 1001, 1.9623367052808799},
      {0.975, 5000, 1.9604385517065079},
      {0.995, 7, 3.4994832973504939},
      {0.025, 4, -2.7764451051977944},
      {0.5, 3, 0.0},
  };
  for (const auto &c : cases)
    EXPECT_NEAR(student_t_quantile(c.p, c.df), c.expected, 1e-12 * std::max(1.0, c.expected))
        << "p " << c.p << ", df " << c.df;
  EXPECT_NEAR(normal_quantile(0.975), 1.9599639845400542, 1e-14);
}

TEST(Statistics, SummaryOfASmallSetWorkedByHand) {
  // Mean 6; squared deviations 4 + 4 + 0 + 1 + 1 = 10, sd = sqrt(10 / 4);
  // half width t(0.975, 4) * sd / sqrt(5) = 2.7764451051977944 * sqrt(0.5).
  const Summary s = summarise({4, 8, 6, 5, 7});
  EXPECT_EQ(s.n, 5);
  EXPECT_DOUBLE_EQ(s.mean, 6.0);
  EXPECT_DOUBLE_EQ(s.sd, std::sqrt(2.5));
  EXPECT_NEAR(s.ci_low, 6.0 - 1.9632431614775578, 1e-12);
  EXPECT_NEAR(s.ci_high, 6.0 + 1.9632431614775578, 1e-12);
  EXPECT_EQ(s.min, 4.0);
  EXPECT_EQ(s.max, 8.0);
}

TEST(Statistics, TooFewValuesLeaveTheSpreadUndefined) {
  const Summary one = summarise({3.5});
  EXPECT_EQ(one.n, 1);
  EXPECT_EQ(one.mean, 3.5);
  EXPECT_EQ(one.min, 3.5);
  EXPECT_TRUE(std::isnan(one.sd) && std::isnan(one.ci_low) && std::isnan(one.ci_high));
  const Summary none = summarise({});
  EXPECT_EQ(none.n, 0);
  EXPECT_TRUE(std::isnan(none.mean) && std::isnan(none.min) && std::isnan(none.max));
  // Equal values: no spread, an interval of width 0.
  const Summary same = summarise({2, 2, 2});
  EXPECT_EQ(same.sd, 0.0);
  EXPECT_EQ(same.ci_low, 2.0);
  EXPECT_EQ(same.ci_high, 2.0);
}

TEST(Statistics, PercentilesInterpolateBetweenClosestRanks) {
  const std::vector<double> sorted{15, 20, 35, 40, 50};
  const std::pair<double, double> cases[] = {
      {0.0, 15}, {0.5, 35}, {0.9, 46}, {0.95, 48}, {1.0, 50}, {0.1, 17},
  };
  for (const auto &[p, expected] : cases) EXPECT_DOUBLE_EQ(percentile(sorted, p), expected) << p;
  EXPECT_EQ(percentile({7}, 0.9), 7.0);
}

TEST(Statistics, DifferencesArePairedByReplication) {
  const MeasureKey a{Scope::kFab, 0, Kind::kLotsOut};
  const MeasureKey b{Scope::kProcess, 1, Kind::kCycleTimeMean};
  const MeasureKey only_base{Scope::kToolset, 0, Kind::kUsagePercent};
  // Replication 3 has no partner, replication 4 ran only in the base point.
  const PointRuns point{{1, {{a, 10}, {b, 100}}}, {2, {{a, 14}}}, {3, {{a, 99}, {b, 1}}}};
  const PointRuns base{{1, {{a, 8}, {b, 90}, {only_base, 5}}}, {2, {{a, 11}}}, {4, {{a, 1}}}};
  const auto differences = paired_differences(point, base);
  ASSERT_EQ(differences.size(), 2u);
  EXPECT_EQ(differences.at(a).n, 2);
  EXPECT_DOUBLE_EQ(differences.at(a).mean, 2.5);  // (10 - 8 + 14 - 11) / 2
  EXPECT_DOUBLE_EQ(differences.at(a).sd, std::sqrt(0.5));
  EXPECT_EQ(differences.at(b).n, 1);
  EXPECT_DOUBLE_EQ(differences.at(b).mean, 10.0);
}

}  // namespace
