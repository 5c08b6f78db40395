#include "stats/final_output.h"

#include <algorithm>
#include <string>

#include "api/toolset_records.h"
#include "core/lot_exit.h"
#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "frame/trace_files.h"
#include "stats/final_output_files.h"
#include "stats/running_stats.h"

namespace tavrin {

namespace {

bool append_scrap_count(std::int32_t count) {
  platform::OutputFile out(engine().config.scp_file, platform::FileMode::kAppend);
  if (!out.is_open()) return false;
  out << "\n\n" << count << " lots scrapped.\n";
  return finish_output_file(out);
}

std::vector<ToolsetUsage> toolset_usage() {
  std::vector<ToolsetUsage> usage;
  for (std::int32_t t = 0; t < engine().model.toolset_count; ++t) {
    const ToolsetQueue *const queue = queue_of(t);
    const MachineGroup *const group = group_of(t);
    if (queue == nullptr || group == nullptr) break;  // the fab was never built
    ToolsetUsage &figures = usage.emplace_back();
    figures.wait_sum = queue->wait_sum;
    figures.arrivals = queue->arrivals;
    figures.occupancy_sum = queue->occupancy_sum;
    const auto machines =
        static_cast<std::size_t>(std::clamp(queue->params.machines, 0, kMachineSlots));
    for (std::size_t m = 0; m < machines; ++m)
      figures.busy_minutes.push_back(group->slots[m].busy_minutes);
  }
  return usage;
}

// The output base name as the host gave it, without the output directory.
std::string base_name_without_directory() {
  const RunConfig &config = engine().config;
  const std::string prefix = config.out_dir + "/";
  if (!config.out_dir.empty() && config.out_base.compare(0, prefix.size(), prefix) == 0) {
    return config.out_base.substr(prefix.size());
  }
  return config.out_base;
}

}  // namespace

int get_final_output() {
  const RunConfig &config = engine().config;
  const RunningStats &stats = engine().stats;
  // A file that fails does not stop the others: as much as possible is saved,
  // and the host is told at the end which files are missing or incomplete (some
  // writers skip a file they cannot open without a word).
  std::vector<std::string> failed;
  auto note = [&failed](bool written, const std::string &name) {
    if (!written) failed.push_back(name);
  };
  if (config.trace_on) {
    note(write_wip_series(config.wip_file, stats.wip_trace), config.wip_file);
    note(write_buffer_series(config.buf_file, stats.buffer_trace), config.buf_file);
  }
  if (engine().fab.lot_exit.scrapped_lots > 0)
    note(append_scrap_count(engine().fab.lot_exit.scrapped_lots), config.scp_file);
  if (config.operators_on) note(write_operator_report(), config.opo_file);
  if (!config.no_out) {
    if (!config.cont_out) {
      const OutLines lines = append_out_lot_lines(stats.finished_lots);
      if (lines == OutLines::kNotOpened) return -1;
      note(lines == OutLines::kWritten, config.out_file);
    }
    const RunClocks clocks{stats.start_clock, stats.last_return_time, stats.wall_ms_total};
    note(append_out_summary(stats.lots_processed, clocks, engine().output.last_end_time_text),
         config.out_file);
  }
  note(write_cycle_time_export(CycleTimeKey::kProcess, stats.finished_lots, stats.lots_processed),
       config.exo_file);
  note(write_cycle_time_export(CycleTimeKey::kProduct, stats.finished_lots, stats.lots_processed),
       config.prod_file);
  note(write_use_table(config.use_file, engine().output.last_end_time_text, toolset_usage(),
                       static_cast<std::int64_t>(config.total_time) - config.use_start),
       config.use_file);
  // The files that stay open must hold the run so far before success is claimed.
  flush_trace_files();
  console_log().flush();
  check_console_log();
  if (!failed.empty()) {
    failed.erase(std::unique(failed.begin(), failed.end()), failed.end());
    std::string names;
    for (const auto &name : failed) names += (names.empty() ? "" : ", ") + name;
    const std::string text = "Output incomplete, not written: " + names;
    log_line("\n" + text);
    send_status(text);
    return -1;
  }
  if (run_output_lost()) return -1;
  send_status("Data saved to " + base_name_without_directory() + ".*");
  return 0;
}

int get_output(std::int32_t index) {
  const std::vector<std::string> &delivered_lots = engine().stats.delivered_lots;
  const auto count = delivered_lots.size();
  if (index < 0 || static_cast<std::size_t>(index) >= count) {
    send_status("No lots delivered");
    return 0;
  }
  // The text stays valid until the next call hands out another one.
  engine().texts.output_text = delivered_lots[static_cast<std::size_t>(index)];
  send_lot_text(engine().texts.output_text);
  send_status(" " + std::to_string(index + 1) + " Lot(s) delivered");
  return static_cast<int>(count);
}

}  // namespace tavrin
