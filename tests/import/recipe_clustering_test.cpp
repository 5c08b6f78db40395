// Fitting step times into recipe slots: exact where they fit, otherwise the
// least total absolute error, checked against every possible grouping.
#include "import/recipe_clustering.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <set>
#include <vector>

namespace {

using tavrin::fab_import::cluster_times;
using tavrin::fab_import::Clustering;

long total_error(const std::vector<int> &values, const Clustering &c) {
  long error = 0;
  for (std::size_t i = 0; i < values.size(); ++i)
    error += std::abs(values[i] - c.centres[static_cast<std::size_t>(c.centre_of[i])]);
  return error;
}

// The least error of any grouping of the sorted distinct values into at most k
// runs, each at its best own value: every way of cutting the sorted list.
long brute_force(const std::vector<int> &values, int k) {
  std::set<int> distinct(values.begin(), values.end());
  std::vector<int> d(distinct.begin(), distinct.end());
  const int n = static_cast<int>(d.size());
  long best = std::numeric_limits<long>::max();
  for (unsigned cuts = 0; cuts < (1u << (n - 1)); ++cuts) {
    if (__builtin_popcount(cuts) + 1 > k) continue;
    long error = 0;
    for (int first = 0; first < n;) {
      int last = first;
      while (last + 1 < n && !(cuts & (1u << last))) ++last;
      long run_best = std::numeric_limits<long>::max();
      for (int c = first; c <= last; ++c) {
        long e = 0;
        for (int v : values)
          if (v >= d[first] && v <= d[last]) e += std::abs(v - d[c]);
        run_best = std::min(run_best, e);
      }
      error += run_best;
      first = last + 1;
    }
    best = std::min(best, error);
  }
  return best;
}

struct Case {
  const char *what;
  std::vector<int> values;
  int slots;
  std::vector<int> centres;
};

TEST(RecipeClustering, CentresOfSmallCases) {
  const Case cases[] = {
      {"as many distinct values as slots: every value its own recipe",
       {30, 10, 20, 10},
       3,
       {10, 20, 30}},
      {"one slot: the median", {1, 2, 9, 10, 11}, 1, {9}},
      {"two clear groups", {1, 2, 3, 100, 101}, 2, {2, 100}},
      {"a group costs less where it holds more steps", {5, 5, 5, 6, 50, 51}, 2, {5, 50}},
      {"fewer distinct values than slots", {7, 7}, 9, {7}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Clustering result = cluster_times(c.values, c.slots);
    EXPECT_EQ(result.centres, c.centres);
    ASSERT_EQ(result.centre_of.size(), c.values.size());
  }
}

TEST(RecipeClustering, LeastErrorOfAllGroupings) {
  // A fixed pseudo-random sequence of small step time sets.
  std::uint32_t state = 12345;
  const auto next = [&](int range) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(range));
  };
  for (int round = 0; round < 60; ++round) {
    std::vector<int> values;
    const int n = 2 + next(9);
    for (int i = 0; i < n; ++i) values.push_back(1 + next(40));
    const int slots = 1 + next(4);
    const Clustering result = cluster_times(values, slots);
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_LE(static_cast<int>(result.centres.size()), slots);
    EXPECT_EQ(total_error(values, result), brute_force(values, slots));
    // Each value is represented by the nearest centre of the ones found.
    for (std::size_t i = 0; i < values.size(); ++i) {
      const int own = result.centres[static_cast<std::size_t>(result.centre_of[i])];
      for (int centre : result.centres)
        EXPECT_LE(std::abs(values[i] - own), std::abs(values[i] - centre));
    }
  }
}

}  // namespace
