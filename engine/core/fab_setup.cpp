// Placeholder bodies so that initialisation links while the core's records are
// being built; each is replaced by the real creation or set-up of its record.
#include "core/fab_setup.h"

namespace tavrin {

void allocate_toolset_tables() {}
void create_fab_state() {}
void create_lot_starter() {}
void create_lot_exit() {}
void create_toolset_records(std::int32_t) {}
void fill_toolset_pointer_tables() {}
void seed_yield_stream() {}
void setup_machine_group(std::int32_t) {}
void setup_toolset_queue(std::int32_t) {}
void store_total_time_in_lot_exit() {}
PrioList &toolset_prio_list(std::int32_t, int) {
  static PrioList list;
  return list;
}

}  // namespace tavrin
