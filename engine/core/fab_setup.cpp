// Creation and set-up of the simulation core's records during initialisation.
#include "core/fab_setup.h"

#include <memory>

#include "core/fab_state.h"
#include "core/lot_exit.h"
#include "core/lot_starter.h"
#include "core/machine_group.h"
#include "core/main_loop.h"
#include "core/stop_condition.h"
#include "core/toolset_queue.h"
#include "core/transfer_lists.h"
#include "frame/engine_state.h"
#include "input/toolset_setup.h"
#include "stats/running_stats.h"

namespace tavrin {

void allocate_toolset_tables() {
  const auto n = static_cast<std::size_t>(std::max(toolset_count, 0));
  toolset_queues.clear();
  toolset_queues.resize(n);
  machine_groups.clear();
  machine_groups.resize(n);
}

void create_fab_state() {
  fab_state.create(toolset_count);
  transfers = TransferLists{};
  start_list_read = false;
  manual_lot_pending = false;
  stop_condition = StopCondition{};
  stop_request = false;
}

void create_lot_starter() {
  lot_starter.create();
}

void create_lot_exit() {
  reset_running_stats();
  lot_exit.create();
}

void create_toolset_records(std::int32_t t) {
  const auto i = static_cast<std::size_t>(t);
  machine_groups[i] = std::make_unique<MachineGroup>(t);
  toolset_queues[i] = std::make_unique<ToolsetQueue>(t);
}

void fill_toolset_pointer_tables() {
  queue_table.clear();
  release_queue_table.clear();
  group_table.clear();
  for (const auto &queue : toolset_queues) {
    queue_table.push_back(queue.get());
    release_queue_table.push_back(queue.get());
  }
  for (const auto &group : machine_groups) group_table.push_back(group.get());
  reset_minute_schedule(group_table.size());
}

void seed_yield_stream() {
  fab_state.yield_rng.seed(static_cast<std::uint32_t>(config.seed) + 1, 100);
}

void setup_machine_group(std::int32_t t) {
  const MachineParams params = machine_params_from_row(t);
  // Each tool set advances the run-wide seed before seeding its streams. The
  // seed is a generator state: near the end of the range it wraps as they do.
  config.seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(config.seed) +
                                          static_cast<std::uint32_t>(t));
  machine_groups[static_cast<std::size_t>(t)]->set_up(params, config.seed);
}

void setup_toolset_queue(std::int32_t t) {
  const QueueParams params = queue_params_from_row(t);
  toolset_queues[static_cast<std::size_t>(t)]->set_up(params, config.seed);
}

void store_total_time_in_lot_exit() {
  lot_exit.total_time = config.total_time;
}

PrioList &toolset_prio_list(std::int32_t t, int prio) {
  return toolset_queues[static_cast<std::size_t>(t)]->prio_lists[static_cast<std::size_t>(prio)];
}

}  // namespace tavrin
