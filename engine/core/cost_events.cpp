#include "core/cost_events.h"

#include <string>

#include "frame/engine_state.h"
#include "frame/reporting.h"

namespace tavrin {

CostEvents cost_events;

void reset_cost_events() {
  cost_events = CostEvents{};
}

void count_cost_event(std::int32_t lot) {
  if (sim_time < config.use_start) return;
  ++cost_events.fab_cost_events;
  // A batch (negative number) or a machine that never held a lot (0) has no lot
  // to charge; no record is made up for it.
  if (lot <= 0) return;
  ++cost_events.lot_cost_events[lot];
  auto record = lot_map.find(lot);
  if (record != lot_map.end()) ++record->second.lot_cost_events;
}

std::int32_t cost_of_lot(std::int32_t lot) {
  if (lot == 0) return cost_events.fab_cost_events;
  if (lot_status.count(lot) == 0) {
    report_problem("Lot no. " + std::to_string(lot) + " not available!", kTitleWarning,
                   Icon::kWarning);
    return -1;
  }
  auto counted = cost_events.lot_cost_events.find(lot);
  return counted == cost_events.lot_cost_events.end() ? 0 : counted->second;
}

}  // namespace tavrin
