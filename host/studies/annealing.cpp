// Objective, marks, move, temperature and acceptance (see annealing.h).
#include "studies/annealing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin::studies {

namespace {

// ln(r + this) is 1 for the first iteration.
constexpr double kCoolingOffset = 1.718281828;

}  // namespace

std::int64_t round_half_even(double value) {
  constexpr double kLimit = 9223372036854775807.0;  // 2^63, the first double past int64_t
  // NaN compares false with both limits and would otherwise reach the cast, which is undefined for
  // it.
  if (std::isnan(value)) return 0;
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  // The comparison is strict because -2^63 itself fits int64_t.
  if (value < -kLimit) return std::numeric_limits<std::int64_t>::min();
  const double floor = std::floor(value);
  const double fraction = value - floor;
  double rounded = floor;
  // For -2.5 the floor is -3 and odd, so the result is -2; for 2.5 the floor 2 is even and stays.
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0)) rounded = floor + 1.0;
  if (rounded >= kLimit) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(rounded);
}

double depreciation_factor(int interval_minutes, int use_minutes, int depreciation_minutes) {
  return (static_cast<double>(interval_minutes) - use_minutes) / depreciation_minutes;
}

std::int64_t run_objective(int revenue_per_wafer, int wafers, double factor,
                           const std::vector<int> &counts, const std::vector<int> &prices) {
  std::int64_t cost = 0;
  // Entries beyond the shorter vector are left out of the cost.
  const std::size_t toolsets = std::min(counts.size(), prices.size());
  for (std::size_t t = 0; t < toolsets; ++t) {
    // Widened before multiplying, so that count times price cannot overflow an int.
    const std::int64_t value = static_cast<std::int64_t>(counts[t]) * prices[t];
    // Rounded per tool set, not once at the end: two sets of value 15 at factor 0.1 cost 2 + 2 =
    // 4, not 3.
    cost += round_half_even(factor * static_cast<double>(value));
  }
  return static_cast<std::int64_t>(revenue_per_wafer) * wafers - cost;
}

ToolsetMarks usage_marks(int last_use, int mean_use, int cur, int min, int max,
                         const UsageThresholds &thresholds) {
  ToolsetMarks marks;
  marks.del_min = last_use < thresholds.min && min < cur;
  // With the default thresholds and a last use of 30, three machines get this mark but two do not.
  marks.del_mid = last_use < thresholds.mid && min < cur && cur > 2;
  marks.add = mean_use > thresholds.max && cur < max;
  return marks;
}

int proposed_count(const ToolsetMarks &marks, int cur, int min, int max) {
  int count = cur;
  // Removal wins over addition when both are marked, for example with a last use of 10 and a mean
  // of 70.
  if (marks.del_min || marks.del_mid)
    count = cur - 1;
  else if (marks.add)
    count = cur + 1;
  count = std::min(count, max);
  return std::max(count, min);
}

double annealing_temperature(double annealing_constant, int iteration) {
  // With a constant of 1000, iteration 1 runs at 1000 and iteration 10 at about 406.
  return annealing_constant / std::log(iteration + kCoolingOffset);
}

double acceptance_probability(std::int64_t objective, std::int64_t best, double temperature) {
  const double difference = static_cast<double>(objective) - static_cast<double>(best);
  // Tested before the temperature, so that 0 / 0 never arises.
  if (difference == 0.0) return 1.0;
  // No temperature: only runs at least as good as the best can be accepted.
  if (temperature == 0.0) return difference > 0.0 ? 1.0 : 0.0;
  // A run worse by 50 at temperature 100 gets e^-0.5, about 0.61.
  const double probability = std::exp(difference / temperature);
  return std::isnan(probability) ? 0.0 : std::min(probability, 1.0);
}

AcceptCode accept_run(std::int64_t objective, std::int64_t best, double probability, double draw) {
  if (objective > best) return kBetter;
  // A run equal to the best has probability 1 and so gets kByChance, not kBetter.
  return draw < probability ? kByChance : kRejected;
}

}  // namespace tavrin::studies
