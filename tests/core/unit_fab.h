// Builds the core's records by hand, without reading model files, for tests of
// one participant at a time: tool sets from parameter records, run sheets
// straight into the run sheet table, lots straight into the lot map.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/fab_setup.h"
#include "core/lot_mover.h"
#include "core/machine_group.h"
#include "core/toolset_queue.h"
#include "core/transfer_lists.h"
#include "engine_reset.h"
#include "frame/engine_state.h"
#include "input/toolset_setup.h"

namespace core_test {

struct UnitToolset {
  tavrin::QueueParams queue;
  tavrin::MachineParams machine;

  explicit UnitToolset(std::int32_t machines = 1) {
    queue.machines = machines;
    machine.machines = machines;
    queue.max_lots = machine.max_batches = 1;
  }
  UnitToolset &recipe(int r, std::int32_t minutes) {
    queue.recipe_time[r] = machine.recipe_time[r] = minutes;
    return *this;
  }
  UnitToolset &rule(std::int32_t code) {
    queue.rule = code % 100;
    queue.dispatch_type = code / 100;
    queue.rule_active = queue.rule >= 1 && queue.rule <= 5;
    return *this;
  }
  UnitToolset &batches(std::int32_t min_lots, std::int32_t max_lots) {
    queue.min_lots = machine.min_batches = min_lots;
    queue.max_lots = machine.max_batches = max_lots;
    queue.batching = machine.batching = min_lots > 0 && max_lots > 1;
    queue.batch_wait_active = queue.batching && tavrin::engine().config.batch_wait > 0;
    return *this;
  }
  UnitToolset &setup(std::int32_t kind, std::int32_t time1, std::int32_t time2) {
    queue.setup_kind = machine.setup_kind = kind;
    queue.setup_time1 = machine.setup_time1 = time1;
    queue.setup_time2 = machine.setup_time2 = time2;
    queue.setup_used = machine.setup_used = kind > 0;
    queue.stepper = kind == 11 || kind == 21;
    queue.implanter = kind == 12 || kind == 22;
    queue.setup_aware = kind > 20;
    return *this;
  }
};

// Creates the fab's records for the given tool sets.
inline void build_fab(const std::vector<UnitToolset> &toolsets, std::int32_t seed = 5) {
  using namespace tavrin;
  engine().config.seed = seed;
  engine().model.toolset_count = static_cast<std::int32_t>(toolsets.size());
  engine().model.toolset_rows.assign(toolsets.size(), ToolsetRow{});
  allocate_toolset_tables();
  create_lot_mover();
  for (std::int32_t t = 0; t < engine().model.toolset_count; ++t) create_toolset_records(t);
  fill_toolset_pointer_tables();
  seed_yield_stream();
  for (std::int32_t t = 0; t < engine().model.toolset_count; ++t) {
    engine().config.seed += t;
    engine().fab.machine_groups[static_cast<std::size_t>(t)]->set_up(
        toolsets[static_cast<std::size_t>(t)].machine, engine().config.seed);
    engine().fab.toolset_queues[static_cast<std::size_t>(t)]->set_up(
        toolsets[static_cast<std::size_t>(t)].queue, engine().config.seed);
  }
  apply_transfers();  // the machines' initial flags reach their tool sets
}

// Adds a run sheet for a process (end marker appended) and returns its entry.
inline std::int32_t add_run_sheet(std::int32_t process,
                                  const std::vector<tavrin::RunSheetStep> &steps,
                                  std::int32_t end_marker = tavrin::kRunSheetEnd) {
  using namespace tavrin;
  RunSheet sheet;
  sheet.process = process;
  sheet.step_count = static_cast<std::int32_t>(steps.size());
  for (std::size_t j = 0; j < steps.size(); ++j) sheet.steps[j] = steps[j];
  sheet.steps[steps.size()] = {end_marker, end_marker, end_marker};
  engine().model.run_sheets.push_back(sheet);
  engine().model.raw_process_times.push_back(0);
  const auto entry = static_cast<std::int32_t>(engine().model.run_sheets.size() - 1);
  engine().model.process_index[process] = entry;
  return entry;
}

// A lot record with the given due minute and product.
inline tavrin::LotRecord &add_lot(std::int32_t lot, std::int32_t product = 0,
                                  std::int32_t due = 0) {
  tavrin::LotRecord &record = tavrin::engine().lots.lot_map[lot];
  record.product = product;
  record.due = due;
  return record;
}

inline tavrin::LotToken token(std::int32_t lot, std::int32_t recipe = 0, std::int32_t prio = 0,
                              std::int32_t wafers = 25, std::int32_t step = 0,
                              std::int32_t process = 1) {
  return tavrin::LotToken{0, 0, lot, process, step, recipe, prio, wafers};
}

// Lot numbers of a list, in order.
inline std::vector<std::int32_t> lots_of(const tavrin::PrioList &list) {
  std::vector<std::int32_t> lots;
  for (const tavrin::LotToken &t : list) lots.push_back(t.lot);
  return lots;
}

}  // namespace core_test
