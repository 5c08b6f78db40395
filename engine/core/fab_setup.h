// The steps of initialisation that create and set up the simulation core's
// records, called by initialisation in this order.
#pragma once

#include <cstdint>

#include "shared/tavrin_records.h"

namespace tavrin {

void allocate_toolset_tables();               // size the tool set tables, entries empty
void create_lot_mover();                      // lot mover; sim_time and wip_count become 0
void create_lot_starter();                    // reads the lot start file unless "singlelot"
void create_lot_exit();                       // writes the ".out" header unless -no_out
void create_operator_and_cost_models();       // both with their defaults
void create_toolset_records(std::int32_t t);  // MachineGroup and ToolsetQueue of tool set t
void fill_toolset_pointer_tables();
void seed_yield_stream();                  // yield stream: seed + 1, range 100
void setup_machine_group(std::int32_t t);  // machine side of t from its row
void setup_toolset_queue(std::int32_t t);  // queue side of t from its row
void store_total_time_in_lot_exit();

// Priority list `prio` (0, 1, 2) of tool set t, for binding the dispatch plug-in.
PrioList &toolset_prio_list(std::int32_t t, int prio);

}  // namespace tavrin
