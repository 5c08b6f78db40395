#include "stats/final_output.h"

#include <algorithm>
#include <fstream>
#include <string>

#include "api/toolset_records.h"
#include "core/lot_exit.h"
#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "input/model_extras.h"
#include "stats/final_output_files.h"
#include "stats/running_stats.h"

namespace tavrin {

namespace {

// End time of the last ".out" summary written; the usage table repeats it.
std::string last_end_time_text;

void append_scrap_count(std::int32_t count) {
  std::ofstream out(config.scp_file, std::ios::out | std::ios::app);
  if (out) out << "\n\n" << count << " lots scrapped.\n";
}

std::vector<ToolsetUsage> toolset_usage() {
  std::vector<ToolsetUsage> usage;
  for (std::int32_t t = 0; t < toolset_count; ++t) {
    const ToolsetQueue *const queue = queue_of(t);
    const MachineGroup *const group = group_of(t);
    if (queue == nullptr || group == nullptr) break;  // the fab was never built
    ToolsetUsage &figures = usage.emplace_back();
    figures.wait_sum = queue->wait_sum;
    figures.arrivals = queue->arrivals;
    figures.occupancy_sum = queue->occupancy_sum;
    const auto machines = static_cast<std::size_t>(std::clamp(queue->machines, 0, kMachineSlots));
    figures.busy_minutes.assign(group->busy_minutes.begin(),
                                group->busy_minutes.begin() + machines);
  }
  return usage;
}

// The output base name as the host gave it, without the output directory.
std::string base_name_without_directory() {
  const std::string prefix = config.out_dir + "/";
  if (!config.out_dir.empty() && config.out_base.compare(0, prefix.size(), prefix) == 0) {
    return config.out_base.substr(prefix.size());
  }
  return config.out_base;
}

}  // namespace

int get_final_output() {
  if (config.trace_on) {
    write_wip_series(config.wip_file, wip_trace);
    write_buffer_series(config.buf_file, buffer_trace);
  }
  if (lot_exit.scrapped_lots > 0) append_scrap_count(lot_exit.scrapped_lots);
  if (config.operators_on) write_operator_report();
  if (!config.no_out) {
    if (!config.cont_out && !append_out_lot_lines(finished_lots)) return -1;
    const RunClocks clocks{start_clock, last_return_time, wall_ms_total};
    if (auto end_time = append_out_summary(lots_processed, clocks)) {
      last_end_time_text = std::move(*end_time);
    }
  }
  write_cycle_time_export(CycleTimeKey::kProcess, finished_lots, lots_processed);
  write_cycle_time_export(CycleTimeKey::kProduct, finished_lots, lots_processed);
  write_use_table(config.use_file, last_end_time_text, toolset_usage(),
                  static_cast<std::int64_t>(config.total_time) - config.use_start);
  send_status("Data saved to " + base_name_without_directory() + ".*");
  return 0;
}

int get_output(std::int32_t index) {
  const auto count = delivered_lots.size();
  if (index < 0 || static_cast<std::size_t>(index) >= count) {
    send_status("No lots delivered");
    return 0;
  }
  // The text stays valid until the next call hands out another one.
  output_text = delivered_lots[static_cast<std::size_t>(index)];
  send_lot_text(output_text);
  send_status(" " + std::to_string(index + 1) + " Lot(s) delivered");
  return static_cast<int>(count);
}

}  // namespace tavrin
