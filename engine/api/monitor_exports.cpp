// The six monitor queries of the host: WIP, delivered lots and wafers, and the
// usage of machines over the measurement period and the current interval.
#include <cstdio>
#include <string>

#include "core/machine_group.h"
#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "stats/running_stats.h"
#include "tavrin/tavrin.h"

namespace tavrin {
namespace {

// Single precision first, then double, as the figures are formed.
double as_figure(std::int64_t value) {
  return static_cast<double>(static_cast<float>(value));
}

// Checks a tool set number; reports a bad one and returns null.
const MachineGroup *checked_group(const int32_t *toolset, bool log_too) {
  if (toolset != nullptr && *toolset >= 0 && *toolset < engine().model.toolset_count &&
      static_cast<std::size_t>(*toolset) < engine().fab.machine_groups.size() &&
      engine().fab.machine_groups[static_cast<std::size_t>(*toolset)] != nullptr)
    return engine().fab.machine_groups[static_cast<std::size_t>(*toolset)].get();
  char text[128];
  std::snprintf(text, sizeof text,
                "Tool sets are available from no. 0 to %d.\nCommand will be ignored.",
                engine().model.toolset_count - 1);
  if (engine().host.remote_mode && log_too) log_line(std::string("\n") + text + "\n");
  report_problem(text, kTitleError, Icon::kError);
  return nullptr;
}

// Truncated toward zero; an undefined quotient (nothing measured yet) reads 0.
int truncated(double value) {
  if (!(value == value) || value > 2147483647.0 || value < -2147483648.0) return 0;
  return static_cast<int>(value);
}

int last_use(const int32_t *toolset) {
  const MachineGroup *group = checked_group(toolset, true);
  if (group == nullptr) return -1;
  const std::int64_t period = std::int64_t{engine().config.total_time} - engine().config.use_start;
  const std::int32_t n = group->params.machines;
  if (period <= 0 || n <= 0) return 0;
  return truncated(as_figure(group->busy_minutes[n - 1]) * 100.0 / as_figure(period));
}

int recent_average(const int32_t *toolset) {
  const MachineGroup *group = checked_group(toolset, false);
  if (group == nullptr) return -1;
  const std::int64_t window = std::int64_t{sim_time} - engine().stats.interval_start;
  const std::int32_t n = group->params.machines;
  if (window <= 0 || n <= 0) return 0;
  std::int32_t sum = 0;
  for (std::int32_t m = 0; m < n; ++m) sum += group->recent_busy[m];
  return truncated((100.0 / as_figure(window)) * as_figure(sum) / as_figure(n));
}

int recent_individual(const int32_t *toolset, const int32_t *machine) {
  const MachineGroup *group = checked_group(toolset, false);
  if (group == nullptr) return -1;
  const std::int32_t n = group->params.machines;
  if (machine == nullptr || *machine < 0 || *machine >= n) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "Machines are available from no. 0 to %d.\nCommand will be ignored.", n - 1);
    report_problem(text, kTitleError, Icon::kError);
    return -1;
  }
  const std::int64_t window = std::int64_t{sim_time} - engine().stats.interval_start;
  if (window <= 0) return 0;
  return truncated(as_figure(group->recent_busy[*machine]) * 100.0 / as_figure(window));
}

}  // namespace
}  // namespace tavrin

extern "C" int tavrin_get_wip(void) {
  return tavrin::engine().lots.wip_count;
}

extern "C" int tavrin_get_out_lot_count(void) {
  return tavrin::engine().stats.lots_out;
}

extern "C" int tavrin_get_out_waf_count(void) {
  return tavrin::engine().stats.wafers_out;
}

extern "C" int tavrin_get_last_use(int32_t *toolset) {
  try {
    return tavrin::last_use(toolset);
  } catch (...) {
    return -1;
  }
}

extern "C" int tavrin_get_recent_buf_ave(int32_t *toolset) {
  try {
    return tavrin::recent_average(toolset);
  } catch (...) {
    return -1;
  }
}

extern "C" int tavrin_get_recent_buf_ind(int32_t *toolset, int32_t *machine) {
  try {
    return tavrin::recent_individual(toolset, machine);
  } catch (...) {
    return -1;
  }
}
