// The host's cost query.
#include "api/export_guard.h"
#include "core/cost_events.h"
#include "tavrin/tavrin.h"

// A null pointer answers -1; lot 0 asks for the fab's total.
extern "C" int tavrin_get_cost(int32_t *lot) {
  return tavrin::guarded([lot] { return lot == nullptr ? -1 : tavrin::cost_of_lot(*lot); });
}
