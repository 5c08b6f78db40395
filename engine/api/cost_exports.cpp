// The host's cost query.
#include "core/cost_events.h"
#include "tavrin/tavrin.h"

extern "C" int tavrin_get_cost(int32_t *lot) {
  try {
    if (lot == nullptr) return -1;
    return tavrin::cost_of_lot(*lot);
  } catch (...) {
    return -1;
  }
}
