// Means, intervals and percentiles (see statistics.h).
#include "experiments/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tavrin::experiments {

namespace {

constexpr double kNotDefined = std::numeric_limits<double>::quiet_NaN();
// Above this many degrees of freedom the expansion around the normal quantile is
// exact to double precision; below it the finite series of the distribution is cheap.
constexpr int kSeriesLimit = 1000;

// P(|T| <= t) for Student's t with an integer number of degrees of freedom, by the
// finite trigonometric series that integer df allow.
double central_probability(double t, int df) {
  const double theta = std::atan(t / std::sqrt(static_cast<double>(df)));
  const double c2 = std::cos(theta) * std::cos(theta);
  double term = 1.0, sum = 1.0;
  if (df % 2 == 1) {
    if (df == 1) return 2.0 * theta / std::numbers::pi;
    for (int k = 2; k <= df - 3; k += 2) {
      term *= c2 * k / (k + 1);
      sum += term;
    }
    return 2.0 / std::numbers::pi * (theta + std::sin(theta) * std::cos(theta) * sum);
  }
  for (int k = 1; k <= df - 3; k += 2) {
    term *= c2 * k / (k + 1);
    sum += term;
  }
  return std::sin(theta) * sum;
}

// The upper quantile (p > 0.5) by bisection of the distribution function.
double upper_t_quantile(double p, int df) {
  const double target = 2.0 * p - 1.0;
  double low = 0.0, high = 1.0;
  while (central_probability(high, df) < target) {
    low = high;
    high *= 2.0;
  }
  for (int i = 0; i < 200 && high - low > 1e-15 * high; ++i) {
    const double middle = 0.5 * (low + high);
    (central_probability(middle, df) < target ? low : high) = middle;
  }
  return 0.5 * (low + high);
}

// The Cornish-Fisher expansion of the t quantile in powers of 1 / df.
double expanded_t_quantile(double p, int df) {
  const double z = normal_quantile(p);
  const double z2 = z * z;
  const double n = df;
  const double g1 = (z2 + 1.0) * z / 4.0;
  const double g2 = ((5.0 * z2 + 16.0) * z2 + 3.0) * z / 96.0;
  const double g3 = (((3.0 * z2 + 19.0) * z2 + 17.0) * z2 - 15.0) * z / 384.0;
  const double g4 =
      ((((79.0 * z2 + 776.0) * z2 + 1482.0) * z2 - 1920.0) * z2 - 945.0) * z / 92160.0;
  return z + g1 / n + g2 / (n * n) + g3 / (n * n * n) + g4 / (n * n * n * n);
}

}  // namespace

double normal_quantile(double p) {
  if (p < 0.5) return -normal_quantile(1.0 - p);
  // Phi(z) = erfc(-z / sqrt 2) / 2 grows with z: bisect.
  double low = 0.0, high = 1.0;
  while (0.5 * std::erfc(-high / std::numbers::sqrt2) < p) {
    low = high;
    high *= 2.0;
  }
  for (int i = 0; i < 200 && high - low > 1e-16 * high; ++i) {
    const double middle = 0.5 * (low + high);
    (0.5 * std::erfc(-middle / std::numbers::sqrt2) < p ? low : high) = middle;
  }
  return 0.5 * (low + high);
}

double student_t_quantile(double p, int df) {
  if (p == 0.5) return 0.0;
  if (p < 0.5) return -student_t_quantile(1.0 - p, df);
  return df > kSeriesLimit ? expanded_t_quantile(p, df) : upper_t_quantile(p, df);
}

double percentile(const std::vector<double> &sorted, double p) {
  const double h = (static_cast<double>(sorted.size()) - 1.0) * p;
  const auto rank = static_cast<std::size_t>(std::floor(h));
  if (rank + 1 >= sorted.size()) return sorted.back();
  return sorted[rank] + (h - static_cast<double>(rank)) * (sorted[rank + 1] - sorted[rank]);
}

Summary summarise(const std::vector<double> &values) {
  Summary summary;
  summary.n = static_cast<int>(values.size());
  if (values.empty()) {
    summary.mean = summary.sd = summary.ci_low = summary.ci_high = kNotDefined;
    summary.min = summary.max = kNotDefined;
    return summary;
  }
  double sum = 0.0;
  for (const double value : values) sum += value;
  summary.mean = sum / summary.n;
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  summary.min = *low;
  summary.max = *high;
  if (summary.n < 2) {
    summary.sd = summary.ci_low = summary.ci_high = kNotDefined;
    return summary;
  }
  double squares = 0.0;
  for (const double value : values) squares += (value - summary.mean) * (value - summary.mean);
  summary.sd = std::sqrt(squares / (summary.n - 1));
  const double half_width =
      student_t_quantile(0.975, summary.n - 1) * summary.sd / std::sqrt(summary.n);
  summary.ci_low = summary.mean - half_width;
  summary.ci_high = summary.mean + half_width;
  return summary;
}

}  // namespace tavrin::experiments
