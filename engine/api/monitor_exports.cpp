// The six monitor queries of the host: WIP, delivered lots and wafers, and the
// usage of machines over the measurement period and the current interval.
#include <cstdio>
#include <string>

#include "api/export_guard.h"
#include "core/machine_group.h"
#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "stats/machine_usage.h"
#include "stats/running_stats.h"
#include "tavrin/tavrin.h"

namespace tavrin {
namespace {

// Checks a tool set number; reports a bad one and returns null.
const MachineGroup *checked_group(const int32_t *toolset, bool log_too) {
  // The order matters: null first, then the sign, since a negative number cast to size_t would
  // become a huge index. The table size is tested apart from the model's count because the tables
  // may not be built yet, and an entry stays null until its record is created.
  if (toolset != nullptr && *toolset >= 0 && *toolset < engine().model.toolset_count &&
      static_cast<std::size_t>(*toolset) < engine().fab.machine_groups.size() &&
      engine().fab.machine_groups[static_cast<std::size_t>(*toolset)] != nullptr)
    return engine().fab.machine_groups[static_cast<std::size_t>(*toolset)].get();
  char text[128];
  std::snprintf(text, sizeof text,
                "Tool sets are available from no. 0 to %d.\nCommand will be ignored.",
                engine().model.toolset_count - 1);
  // Of the callers here only last_use asks for this extra log line; the recent-usage queries just
  // report the problem.
  if (engine().host.remote_mode && log_too) log_line(std::string("\n") + text + "\n");
  report_problem(text, kTitleError, Icon::kError);
  return nullptr;
}

int last_use(const int32_t *toolset) {
  const MachineGroup *group = checked_group(toolset, true);
  return group == nullptr ? -1 : last_machine_usage(*group);
}

int recent_average(const int32_t *toolset) {
  const MachineGroup *group = checked_group(toolset, false);
  return group == nullptr ? -1 : mean_recent_usage(*group);
}

// The tool set is resolved first because the machine limit comes from its group.
int recent_individual(const int32_t *toolset, const int32_t *machine) {
  const MachineGroup *group = checked_group(toolset, false);
  if (group == nullptr) return -1;
  const std::int32_t n = group->params.machines;
  // With 4 machines, 0 to 3 are valid. A null machine pointer gets the same message as a number
  // out of range.
  if (machine == nullptr || *machine < 0 || *machine >= n) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "Machines are available from no. 0 to %d.\nCommand will be ignored.", n - 1);
    report_problem(text, kTitleError, Icon::kError);
    return -1;
  }
  return recent_machine_usage(*group, *machine);
}

}  // namespace
}  // namespace tavrin

using tavrin::guarded;

// Reads a counter in the engine state and touches no tool set table, so it needs no range check.
extern "C" int tavrin_get_wip(void) {
  return guarded([] { return tavrin::engine().lots.wip_count; });
}

extern "C" int tavrin_get_out_lot_count(void) {
  return guarded([] { return tavrin::engine().stats.lots_out; });
}

extern "C" int tavrin_get_out_waf_count(void) {
  return guarded([] { return tavrin::engine().stats.wafers_out; });
}

// The pointer is passed on unread; checked_group handles null, so a missing argument produces a
// message as well as -1.
extern "C" int tavrin_get_last_use(int32_t *toolset) {
  return guarded([toolset] { return tavrin::last_use(toolset); });
}

// Despite the name, the answer is the mean recent usage of the tool set's machines, not a buffer
// length.
extern "C" int tavrin_get_recent_buf_ave(int32_t *toolset) {
  return guarded([toolset] { return tavrin::recent_average(toolset); });
}

extern "C" int tavrin_get_recent_buf_ind(int32_t *toolset, int32_t *machine) {
  return guarded([toolset, machine] { return tavrin::recent_individual(toolset, machine); });
}
