// Fitting the process times of a tool set's steps into its few recipe slots:
// one-dimensional clustering that keeps the total absolute error least.
#pragma once

#include <vector>

namespace tavrin::fab_import {

struct Clustering {
  std::vector<int> centres;    // ascending
  std::vector<int> centre_of;  // for each value, the index of its centre
};

// Groups `values` (whole minutes) into at most `max_centres` groups, each
// represented by one of its own values (a median), so that the sum of
// |value − centre| is as small as possible. With at most `max_centres` distinct
// values every value is its own centre. Ties go to the fewer, lower centres, so
// the result depends on the values alone.
Clustering cluster_times(const std::vector<int> &values, int max_centres);

}  // namespace tavrin::fab_import
