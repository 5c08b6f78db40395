// The simulation call and its minute loop, and the end-of-minute transfer that
// hands every written mailbox to its receiver.
#include "core/main_loop.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/fab_state.h"
#include "core/lot_exit.h"
#include "core/lot_starter.h"
#include "core/machine_group.h"
#include "core/stop_condition.h"
#include "core/toolset_queue.h"
#include "core/transfer_lists.h"
#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "platform/platform.h"
#include "stats/running_stats.h"

namespace tavrin {

bool start_list_read = false;
bool manual_lot_pending = false;
TransferLists transfers;
std::vector<std::int32_t> queue_wake;
std::vector<std::int32_t> group_wake;

void reset_minute_schedule(std::size_t toolsets) {
  queue_wake.assign(toolsets, 0);
  group_wake.assign(toolsets, 0);
}

namespace {

std::uint64_t bit(std::int32_t m) {
  return std::uint64_t{1} << m;
}

}  // namespace

void apply_transfers() {
  TransferLists &x = transfers;
  if (x.new_lot_ready) {
    fab_state.lot_inbox = lot_starter.new_lot;
    x.new_lot_ready = false;
  }
  if (x.lot_outbox_ready) {
    lot_exit.incoming = fab_state.lot_outbox;
    x.lot_outbox_ready = false;
  }
  for (const std::int32_t t : x.to_toolset) {
    ToolsetQueue &q = *queue_table[static_cast<std::size_t>(t)];
    q.arrival = fab_state.to_toolset[static_cast<std::size_t>(t)];
    q.arrival_pending = true;
    queue_wake[static_cast<std::size_t>(t)] = sim_time;
  }
  for (const std::int32_t t : x.from_toolset) {
    fab_state.from_toolset[static_cast<std::size_t>(t)] =
        queue_table[static_cast<std::size_t>(t)]->departure_box;
    fab_state.departures_pending.insert(t);
  }
  for (const MachineSlotRef r : x.dispatch) {
    MachineGroup &g = *group_table[static_cast<std::size_t>(r.toolset)];
    g.input_box[r.machine] =
        queue_table[static_cast<std::size_t>(r.toolset)]->dispatch_box[r.machine];
    g.inputs_pending |= bit(r.machine);
    group_wake[static_cast<std::size_t>(r.toolset)] = sim_time;
  }
  for (const MachineSlotRef r : x.output) {
    ToolsetQueue &q = *queue_table[static_cast<std::size_t>(r.toolset)];
    q.return_box[r.machine] =
        group_table[static_cast<std::size_t>(r.toolset)]->output_box[r.machine];
    q.returns_pending |= bit(r.machine);
    queue_wake[static_cast<std::size_t>(r.toolset)] = sim_time;
  }
  // New flags matter to a tool set only when they let it dispatch (or when its
  // usage trace counts them); its buffer cannot change before it works.
  ToolsetSet flagged;
  for (const MachineSlotRef r : x.idle) {
    ToolsetQueue &q = *queue_table[static_cast<std::size_t>(r.toolset)];
    q.free[r.machine] = group_table[static_cast<std::size_t>(r.toolset)]->idle_flag[r.machine];
    flagged.insert(r.toolset);
  }
  for (const MachineSlotRef r : x.down) {
    ToolsetQueue &q = *queue_table[static_cast<std::size_t>(r.toolset)];
    q.down[r.machine] = group_table[static_cast<std::size_t>(r.toolset)]->down_flag[r.machine];
    flagged.insert(r.toolset);
  }
  flagged.for_each([](std::int32_t t) {
    std::int32_t &wake = queue_wake[static_cast<std::size_t>(t)];
    wake = std::min(wake, queue_table[static_cast<std::size_t>(t)]->wake_for_new_flags());
  });
  for (const MachineSlotRef r : x.finished) {
    MachineGroup &g = *group_table[static_cast<std::size_t>(r.toolset)];
    g.finished_inbox[r.machine] = g.finished_box[r.machine];
    g.finished_pending |= bit(r.machine);
    group_wake[static_cast<std::size_t>(r.toolset)] = sim_time;
  }
  x.to_toolset.clear();
  x.from_toolset.clear();
  x.dispatch.clear();
  x.output.clear();
  x.idle.clear();
  x.down.clear();
  x.finished.clear();
  // Without -p1 these lists are never consulted and keep what they hold.
  if (!config.p1_mode) return;
  for (const MachineSlotRef r : x.interruptible)
    queue_table[static_cast<std::size_t>(r.toolset)]->interruptible[r.machine] =
        group_table[static_cast<std::size_t>(r.toolset)]->interruptible[r.machine];
  for (const MachineSlotRef r : x.handback) {
    ToolsetQueue &q = *queue_table[static_cast<std::size_t>(r.toolset)];
    q.handback_box[r.machine] =
        group_table[static_cast<std::size_t>(r.toolset)]->handback_box[r.machine];
    q.handbacks_pending |= bit(r.machine);
  }
  for (const MachineSlotRef r : x.interrupt)
    group_table[static_cast<std::size_t>(r.toolset)]->interrupt_request[r.machine] =
        queue_table[static_cast<std::size_t>(r.toolset)]->interrupt_request[r.machine];
  x.interruptible.clear();
  x.handback.clear();
  x.interrupt.clear();
}

void simulate_minute() {
  lot_starter.release();
  const bool machines_step = sim_time >= 3;
  const auto count = static_cast<std::size_t>(std::max(toolset_count, 0));
  // The work of a minute never changes the schedule; only the transfer does.
  const std::int32_t now = sim_time;
  const std::size_t toolsets = std::min(count, queue_table.size());
  std::int32_t *const queue_due = queue_wake.data();
  std::int32_t *const group_due = group_wake.data();
  ToolsetQueue *const *const queues = queue_table.data();
  MachineGroup *const *const groups = group_table.data();
  for (std::size_t t = 0; t < toolsets; ++t) {
    if (queue_due[t] <= now) {
      queues[t]->work();
      queue_due[t] = queues[t]->next_work_minute();
    }
    // Machines are stepped, and finished lots forwarded, from minute 3 on.
    if (machines_step && group_due[t] <= now) {
      MachineGroup &group = *groups[t];
      group.step_machines();
      if (group.group_work_due()) group.group_work();
      group_due[t] = group.next_work_minute();
    }
  }
  fab_state.move_lots();
  ++fab_state.minute_counter;
  sim_time = fab_state.minute_counter;
  lot_exit.status_line();
  lot_exit.record_leaving_lot();
  if (customer_active && dispatcher != nullptr) {
    int time = sim_time;
    try {
      dispatcher->SetTime(time);
    } catch (...) {
    }
  }
  apply_transfers();
}

std::int32_t simulate(std::int32_t &minutes, const char *lot_line) {
  const std::int64_t requested_end = std::int64_t{sim_time} + minutes;
  if (requested_end > config.total_time) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Requested end time of simulation %ld is greater than preset total time -t %ld.",
                  static_cast<long>(requested_end + 1), static_cast<long>(config.total_time));
    send_status(text);
    if (sim_time >= config.total_time) return 0;
    minutes = config.total_time - sim_time - 1;
    if (minutes == 0) return 0;
    std::snprintf(text, sizeof text, "Remaining simulation time %ld.", static_cast<long>(minutes));
    send_status(text);
  }

  lot_line_text = lot_line != nullptr ? lot_line : "";
  manual_lot_pending = !lot_line_text.empty();

  delivered_lots.clear();
  for (MachineGroup *group : group_table) {
    group->recent_busy.fill(0);
    group->wake_all();  // the host may have changed downtimes or machine counts
  }
  // ... or the buffers: every participant looks again in the first minute.
  std::fill(queue_wake.begin(), queue_wake.end(), sim_time);
  std::fill(group_wake.begin(), group_wake.end(), sim_time);
  interval_start = sim_time;

  if (!start_list_read) {
    lot_starter.read_start_list();
    start_list_read = true;
  }

  run_started_at = platform::steady_milliseconds();
  send_status("Simulation started");

  std::int32_t completed = 0;
  for (std::int32_t i = 0; i < minutes; ++i) {
    simulate_minute();
    if (stop_request) break;
    ++completed;
  }

  stop_request = false;
  // The occupancy of minutes without work is counted now, before anyone reads it.
  for (ToolsetQueue *queue : queue_table) queue->account_occupancy(sim_time - 1);
  last_return_time = platform::wall_seconds();
  const std::int64_t elapsed = platform::steady_milliseconds() - run_started_at;
  wall_ms_total += elapsed;

  if (sim_error) {
    log_line("Error during simulation!");
    return -1;
  }
  char text[96];
  std::snprintf(text, sizeof text, "Returned from simulation after %5.1f seconds.     ",
                static_cast<double>(elapsed) * 0.001);
  send_status(text);
  return completed;
}

}  // namespace tavrin
