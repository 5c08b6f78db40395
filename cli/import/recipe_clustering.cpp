// One-dimensional clustering of process times by dynamic programming over the
// sorted distinct values (see recipe_clustering.h).
#include "recipe_clustering.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>

namespace tavrin::fab_import {

namespace {

struct Segment {
  std::int64_t cost = 0;
  int centre = 0;  // index into the distinct values
};

// The least-cost centre of distinct values first..last (with their counts): the
// lowest value at which the weighted absolute error is smallest.
Segment best_centre(const std::vector<int> &value, const std::vector<std::int64_t> &count,
                    int first, int last) {
  Segment best{std::numeric_limits<std::int64_t>::max(), first};
  for (int c = first; c <= last; ++c) {
    std::int64_t cost = 0;
    for (int i = first; i <= last; ++i)
      cost += count[i] * std::abs(static_cast<std::int64_t>(value[i]) - value[c]);
    if (cost < best.cost) best = {cost, c};
  }
  return best;
}

}  // namespace

Clustering cluster_times(const std::vector<int> &values, int max_centres) {
  Clustering result;
  if (values.empty() || max_centres < 1) return result;
  std::map<int, std::int64_t> counts;
  for (int v : values) ++counts[v];
  std::vector<int> distinct;
  std::vector<std::int64_t> count;
  for (const auto &[v, c] : counts) {
    distinct.push_back(v);
    count.push_back(c);
  }
  const int n = static_cast<int>(distinct.size());
  const int k_most = std::min(max_centres, n);

  // segment[i][j]: the best single centre for distinct values i..j.
  std::vector<std::vector<Segment>> segment(n, std::vector<Segment>(n));
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) segment[i][j] = best_centre(distinct, count, i, j);

  // cost[k][j]: values 0..j in k + 1 groups; split[k][j]: where the last group begins.
  constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
  std::vector<std::vector<std::int64_t>> cost(k_most, std::vector<std::int64_t>(n, kNone));
  std::vector<std::vector<int>> split(k_most, std::vector<int>(n, 0));
  for (int j = 0; j < n; ++j) cost[0][j] = segment[0][j].cost;
  for (int k = 1; k < k_most; ++k) {
    for (int j = k; j < n; ++j) {
      for (int i = k; i <= j; ++i) {
        if (cost[k - 1][i - 1] == kNone) continue;
        const std::int64_t total = cost[k - 1][i - 1] + segment[i][j].cost;
        if (total < cost[k][j]) {
          cost[k][j] = total;
          split[k][j] = i;
        }
      }
    }
  }
  // More groups only where they lower the error.
  int groups = 0;
  for (int k = 1; k < k_most; ++k)
    if (cost[k][n - 1] < cost[groups][n - 1]) groups = k;

  std::vector<int> centre_of_distinct(n);
  std::vector<int> centres;
  for (int k = groups, j = n - 1; k >= 0; --k) {
    const int i = k == 0 ? 0 : split[k][j];
    centres.push_back(distinct[segment[i][j].centre]);
    for (int x = i; x <= j; ++x) centre_of_distinct[x] = k;
    j = i - 1;
  }
  std::reverse(centres.begin(), centres.end());
  result.centres = centres;
  for (int v : values) {
    const auto at = std::lower_bound(distinct.begin(), distinct.end(), v) - distinct.begin();
    result.centre_of.push_back(centre_of_distinct[at]);
  }
  return result;
}

}  // namespace tavrin::fab_import
