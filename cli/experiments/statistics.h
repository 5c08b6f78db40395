// The statistics of a replicated study: mean, standard deviation and the Student t
// confidence interval of the mean over the runs of a design point, and the
// percentiles of a set of cycle times. Plain functions over vectors of doubles.
#pragma once

#include <vector>

namespace tavrin::experiments {

// What a set of values says about its mean. sd, ci_low and ci_high are NaN when
// fewer than two values are given; every field but n is NaN for no value.
struct Summary {
  int n = 0;
  double mean = 0.0;
  double sd = 0.0;  // sample standard deviation (divisor n - 1)
  double ci_low = 0.0;
  double ci_high = 0.0;  // 95 % interval: mean -+ t(0.975, n - 1) * sd / sqrt(n)
  double min = 0.0;
  double max = 0.0;
};

Summary summarise(const std::vector<double> &values);

// The p-quantile of Student's t distribution with `df` degrees of freedom (df >= 1,
// 0 < p < 1), to double precision.
double student_t_quantile(double p, int df);

// The p-quantile of the standard normal distribution (0 < p < 1).
double normal_quantile(double p);

// The p-th percentile (0 <= p <= 1) of `sorted` (ascending, not empty), by linear
// interpolation between the closest ranks: with h = (n - 1) p, the value at rank
// floor(h) plus (h - floor(h)) times the step to the next value.
double percentile(const std::vector<double> &sorted, double p);

}  // namespace tavrin::experiments
