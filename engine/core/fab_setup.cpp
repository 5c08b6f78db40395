// Creation and set-up of the simulation core's records during initialisation.
#include "core/fab_setup.h"

#include <memory>

#include "core/lot_exit.h"
#include "core/lot_mover.h"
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

// Leaves every entry null; create_toolset_records fills them later and indexes without a check, so
// this must run first. Clearing before resizing destroys the records of an earlier run, which
// resizing alone would keep.
void allocate_toolset_tables() {
  FabParticipants &fab = engine().fab;
  // A negative count becomes 0; cast directly, it would ask for an enormous table.
  const auto n = static_cast<std::size_t>(std::max(engine().model.toolset_count, 0));
  fab.toolset_queues.clear();
  fab.toolset_queues.resize(n);
  fab.machine_groups.clear();
  fab.machine_groups.resize(n);
}

// Needs the model's tool set count to be known. It also resets the main loop's state, so no
// transfer, pending manual lot or stop condition carries over from an earlier run.
void create_lot_mover() {
  MainLoopState &loop = engine().loop;
  engine().fab.lot_mover.create(engine().model.toolset_count);
  loop.transfers = TransferLists{};
  loop.start_list_read = false;
  loop.manual_lot_pending = false;
  loop.stop_condition = StopCondition{};
  loop.stop_request = false;
  loop.counts = WorkCounts{};
}

void create_lot_starter() {
  engine().fab.lot_starter.create();
}

// Also resets the running statistics, so it belongs at the start of a run.
void create_lot_exit() {
  reset_running_stats();
  engine().fab.lot_exit.create();
}

void create_operator_and_cost_models() {
  EngineState &state = engine();
  state.operator_model = OperatorModel{};
  state.cost_table = CostTable{};
  state.cost_events = CostEvents{};
}

// Assigning to a slot destroys the record it held, so the raw pointer tables must be refilled
// afterwards.
void create_toolset_records(std::int32_t t) {
  FabParticipants &fab = engine().fab;
  const auto i = static_cast<std::size_t>(t);
  fab.machine_groups[i] = std::make_unique<MachineGroup>(t);
  fab.toolset_queues[i] = std::make_unique<ToolsetQueue>(t);
}

// The tables borrow the pointers, while the unique_ptr tables keep ownership. Call it after all
// records exist, since an empty slot would enter as null.
void fill_toolset_pointer_tables() {
  FabParticipants &fab = engine().fab;
  fab.queue_table.clear();
  fab.group_table.clear();
  for (const auto &queue : fab.toolset_queues) fab.queue_table.push_back(queue.get());
  for (const auto &group : fab.machine_groups) fab.group_table.push_back(group.get());
  reset_minute_schedule(fab.group_table.size());
}

// Uses the seed as it stands at the call. setup_machine_group changes that seed, so moving this
// call before or after it can give a different yield stream.
void seed_yield_stream() {
  engine().fab.lot_mover.yield_rng.seed(static_cast<std::uint32_t>(engine().config.seed) + 1, 100);
}

// The seed is a running sum, so the order of calls matters: starting from 10, tool sets 0, 1, 2, 3
// get 10, 11, 13, 16.
void setup_machine_group(std::int32_t t) {
  RunConfig &config = engine().config;
  const MachineParams params = machine_params_from_row(t);
  // Each tool set advances the run-wide seed before seeding its streams. The
  // seed is a generator state: near the end of the range it wraps as they do.
  config.seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(config.seed) +
                                          static_cast<std::uint32_t>(t));
  engine().fab.machine_groups[static_cast<std::size_t>(t)]->set_up(params, config.seed);
}

// Takes the current seed without advancing it, so it matches the machine group's seed only if
// called before the next group is set up.
void setup_toolset_queue(std::int32_t t) {
  const QueueParams params = queue_params_from_row(t);
  engine().fab.toolset_queues[static_cast<std::size_t>(t)]->set_up(params, engine().config.seed);
}

// This is a copy; a later change of the configured total time does not reach the lot exit.
void store_total_time_in_lot_exit() {
  engine().fab.lot_exit.total_time = engine().config.total_time;
}

// Neither index is checked, and the tool set's record must already exist.
PrioList &toolset_prio_list(std::int32_t t, int prio) {
  return engine()
      .fab.toolset_queues[static_cast<std::size_t>(t)]
      ->prio_lists[static_cast<std::size_t>(prio)];
}

}  // namespace tavrin
