// The random generator: its exact sequence, the uniform draw, and the gamma and
// normal draws' shapes and guards.
#include "core/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tavrin {
namespace {

constexpr double kTwoToMinus31 = 1.0 / 2147483648.0;

TEST(RandomStream, SequenceFromStateZero) {
  RandomStream stream(0, 0);
  EXPECT_DOUBLE_EQ(stream.unit(), 12345 * kTwoToMinus31);
  EXPECT_EQ(stream.state(), 12345u);
  EXPECT_DOUBLE_EQ(stream.unit(), 1406932606 * kTwoToMinus31);  // state 3554416254
  EXPECT_EQ(stream.state(), 3554416254u);
  EXPECT_DOUBLE_EQ(stream.unit(), 654583775 * kTwoToMinus31);
  EXPECT_EQ(stream.state(), 2802067423u);
}

TEST(RandomStream, UniformStaysInRangeAndAdvances) {
  RandomStream one(17, 1);
  for (int i = 0; i < 5; ++i) {
    const std::uint32_t before = one.state();
    EXPECT_EQ(one.uniform(), 0);
    EXPECT_NE(one.state(), before);
  }
  RandomStream ten(5, 10);
  int counts[10] = {};
  for (int i = 0; i < 10000; ++i) {
    const std::int32_t k = ten.uniform();
    ASSERT_GE(k, 0);
    ASSERT_LT(k, 10);
    ++counts[k];
  }
  for (int c : counts) EXPECT_NEAR(c, 1000, 150);
  // A range without values gives 0 rather than a value outside it.
  RandomStream empty(5, 0);
  EXPECT_EQ(empty.uniform(), 0);
}

TEST(RandomStream, GammaEdgeCases) {
  RandomStream stream(3, 0);
  EXPECT_EQ(stream.gamma(0.0, 100), -1);
  EXPECT_EQ(stream.gamma(-1.0, 100), -1);
  EXPECT_EQ(stream.state(), 3u);  // no draw
  EXPECT_EQ(stream.gamma(1.0, 0), 0);
  // The next unit value is exactly 0: its logarithm is guarded.
  RandomStream zero(4235699843u, 0);
  EXPECT_EQ(zero.gamma(1.0, 100), 2218);  // -ln(2^-32) x 100
  EXPECT_EQ(zero.state(), 0u);
}

TEST(RandomStream, ExponentialDrawFollowsItsFormula) {
  RandomStream stream(99, 0);
  RandomStream copy(99, 0);
  const double u = copy.unit();
  EXPECT_EQ(stream.gamma(1.0, 500), static_cast<std::int32_t>(-std::trunc(std::log(u) * 500)));
}

class GammaMean : public testing::TestWithParam<double> {};

TEST_P(GammaMean, MeanIsShapeTimesScale) {
  const double shape = GetParam();
  RandomStream stream(12345, 0);
  const int draws = 20000;
  double sum = 0;
  for (int i = 0; i < draws; ++i) {
    const std::int32_t x = stream.gamma(shape, 1000);
    ASSERT_GE(x, 0);
    sum += x;
  }
  EXPECT_NEAR(sum / draws, shape * 1000, shape * 1000 * 0.04);
}

INSTANTIATE_TEST_SUITE_P(AllShapeRanges, GammaMean, testing::Values(0.3, 0.7, 1.0, 1.5, 3.0));

TEST(NormalDraw, StandardNormalAcrossStates) {
  const int draws = 20000;
  double sum = 0, squares = 0;
  for (int i = 0; i < draws; ++i) {
    const double z = polar_normal(static_cast<std::uint32_t>(i) * 7919u + 1u);
    ASSERT_TRUE(std::isfinite(z));
    sum += z;
    squares += z * z;
  }
  EXPECT_NEAR(sum / draws, 0.0, 0.05);
  EXPECT_NEAR(squares / draws, 1.0, 0.05);
  EXPECT_EQ(polar_normal(42), polar_normal(42));
}

TEST(NormalDraw, VariedDuration) {
  EXPECT_EQ(normal_varied_duration(100, 10, 1.0), 110);  // 100 + trunc(10 + 0.49)
  EXPECT_EQ(normal_varied_duration(100, 10, -1.0), 90);  // 100 + trunc(-10 - 0.49)
  EXPECT_EQ(normal_varied_duration(100, 10, 0.0), 100);
  EXPECT_EQ(normal_varied_duration(100, 10, 0.06), 101);  // 0.6 + 0.49
  EXPECT_EQ(normal_varied_duration(19, 10, 5.0), 24);     // sigma (19 x 10) / 100 = 1: + 5
  EXPECT_EQ(normal_varied_duration(1, 100, -5.0), 1);     // at least one minute
}

// The binomial count: exact at the certain ends, within 0 to n, and with the
// mean and spread of the distribution on both of its ways (inversion for a
// rarely expected outcome, the normal approximation otherwise).
TEST(BinomialCount, EndsAndMoments) {
  RandomStream stream(4711, 0);
  EXPECT_EQ(binomial_count(stream, 0, 0.5), 0);
  EXPECT_EQ(binomial_count(stream, -5, 0.5), 0);
  EXPECT_EQ(binomial_count(stream, 2147483647, 0.0), 0);
  EXPECT_EQ(binomial_count(stream, 2147483647, 1.0), 2147483647);

  const struct {
    std::int32_t n;
    double p;
  } cases[] = {{1001, 0.01},  {1001, 0.99},      {5000, 0.003},     {1001, 0.5},
               {100000, 0.2}, {2147483647, 0.5}, {2147483647, 0.99}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " trials of p " + std::to_string(c.p));
    const int draws = 4000;
    double sum = 0, squares = 0;
    for (int i = 0; i < draws; ++i) {
      const std::int32_t x = binomial_count(stream, c.n, c.p);
      ASSERT_GE(x, 0);
      ASSERT_LE(x, c.n);
      sum += x;
      squares += static_cast<double>(x) * x;
    }
    const double mean = c.n * c.p;
    const double variance = mean * (1.0 - c.p);
    const double sample_mean = sum / draws;
    EXPECT_NEAR(sample_mean, mean, 5 * std::sqrt(variance / draws));
    EXPECT_NEAR(squares / draws - sample_mean * sample_mean, variance, 0.15 * variance);
  }
}

}  // namespace
}  // namespace tavrin
