// Usage percentages of a tool set's machines for the monitor queries.
#include "stats/machine_usage.h"

#include "core/machine_group.h"
#include "frame/engine_state.h"

namespace tavrin {
namespace {

// Single precision first, then double, as the figures are formed.
double as_figure(std::int64_t value) {
  return static_cast<double>(static_cast<float>(value));
}

// Truncated toward zero; an undefined quotient (nothing measured yet) reads 0.
int truncated(double value) {
  if (!(value == value) || value > 2147483647.0 || value < -2147483648.0) return 0;
  return static_cast<int>(value);
}

// Minutes of the current interval.
std::int64_t interval_minutes() {
  return std::int64_t{sim_time} - engine().stats.interval_start;
}

}  // namespace

int last_machine_usage(const MachineGroup &group) {
  const std::int64_t period = std::int64_t{engine().config.total_time} - engine().config.use_start;
  const std::int32_t n = group.params.machines;
  if (period <= 0 || n <= 0) return 0;
  return truncated(as_figure(group.slots[n - 1].busy_minutes) * 100.0 / as_figure(period));
}

int mean_recent_usage(const MachineGroup &group) {
  const std::int64_t window = interval_minutes();
  const std::int32_t n = group.params.machines;
  if (window <= 0 || n <= 0) return 0;
  std::int32_t sum = 0;
  for (std::int32_t m = 0; m < n; ++m) sum += group.slots[m].recent_busy;
  return truncated((100.0 / as_figure(window)) * as_figure(sum) / as_figure(n));
}

int recent_machine_usage(const MachineGroup &group, std::int32_t machine) {
  const std::int64_t window = interval_minutes();
  if (window <= 0) return 0;
  return truncated(as_figure(group.slots[machine].recent_busy) * 100.0 / as_figure(window));
}

}  // namespace tavrin
