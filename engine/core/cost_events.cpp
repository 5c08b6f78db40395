#include "core/cost_events.h"

#include <string>

#include "frame/engine_state.h"
#include "frame/reporting.h"

namespace tavrin {

void count_cost_event(std::int32_t lot) {
  if (sim_time < engine().config.use_start) return;
  ++engine().cost_events.fab_cost_events;
  // A batch (negative number) or a machine that never held a lot (0) has no lot
  // to charge; no record is made up for it.
  if (lot <= 0) return;
  ++engine().cost_events.lot_cost_events[lot];
  auto record = engine().lots.lot_map.find(lot);
  if (record != engine().lots.lot_map.end()) ++record->second.lot_cost_events;
}

std::int32_t cost_of_lot(std::int32_t lot) {
  if (lot == 0) return engine().cost_events.fab_cost_events;
  if (!engine().lots.lot_status.contains(lot)) {
    report_problem("Lot no. " + std::to_string(lot) + " not available!", kTitleWarning,
                   Icon::kWarning);
    return -1;
  }
  auto counted = engine().cost_events.lot_cost_events.find(lot);
  return counted == engine().cost_events.lot_cost_events.end() ? 0 : counted->second;
}

}  // namespace tavrin
