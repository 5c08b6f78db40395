// Cost events: every piece of machine work that books operator minutes is
// charged to the fab and to the lot it was done for.
#pragma once

#include <cstdint>
#include <map>

namespace tavrin {

struct CostEvents {
  std::int32_t fab_cost_events = 0;
  // Per lot, kept beside the lot record's own count so that a lot that has
  // left the fab (and the lot map) still answers for its costs.
  std::map<std::int32_t, std::int32_t> lot_cost_events;
};

// Counts one cost event at the current minute for `lot` (from the use start on).
void count_cost_event(std::int32_t lot);

// The host's cost query: the fab's events for lot 0, a known lot's events, or
// -1 after reporting a lot the lot status table does not hold.
std::int32_t cost_of_lot(std::int32_t lot);

}  // namespace tavrin
