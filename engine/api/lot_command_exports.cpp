// Exports of the lot commands. A missing argument is refused like a bad one.
#include "api/export_guard.h"
#include "api/lot_commands.h"
#include "tavrin/tavrin.h"

using tavrin::guarded;

// The result is a location code and not a status: tool set 0 is a valid answer, and only -1 means
// failure.
extern "C" int tavrin_find_lot(int32_t *lot) {
  if (lot == nullptr) return -1;
  return guarded([lot] { return tavrin::find_lot(*lot); });
}

// A result of 0 can also mean the change is deferred: a lot found in no buffer list gets a pending
// action instead.
extern "C" int tavrin_change_prio(int32_t *lot, int32_t *prio) {
  if (lot == nullptr || prio == nullptr) return -1;
  return guarded([lot, prio] { return tavrin::change_prio(*lot, *prio); });
}

extern "C" int tavrin_store_lot(int32_t *lot) {
  if (lot == nullptr) return -1;
  return guarded([lot] { return tavrin::store_lot(*lot); });
}

// Works only once the lot is really in storage. While a store command is still pending, the lot's
// location is its tool set and the call is refused.
extern "C" int tavrin_retrieve_lot(int32_t *lot) {
  if (lot == nullptr) return -1;
  return guarded([lot] { return tavrin::retrieve_lot(*lot); });
}

extern "C" int tavrin_load_run_sheet(int32_t *process) {
  if (process == nullptr) return -1;
  return guarded([process] { return tavrin::load_run_sheet_of_process(*process); });
}

extern "C" int tavrin_load_lot(int32_t *process, int32_t *product, int32_t *attribute,
                               int32_t *wafers, int32_t *prio, int32_t *step, int32_t *start_time,
                               int32_t *time_offset, int32_t *flow_tenths,
                               unsigned char *keep_start) {
  // Every pointer is checked before load_lot runs, so a refused call uses up no lot number.
  for (const int32_t *value :
       {process, product, attribute, wafers, prio, step, start_time, time_offset, flow_tenths}) {
    if (value == nullptr) return -1;
  }
  if (keep_start == nullptr) return -1;
  // Capturing by reference is sound because guarded runs the lambda before this function returns.
  return guarded([&] {
    tavrin::LoadLotRequest request;
    request.process = *process;
    request.product = *product;
    request.attribute = *attribute;
    request.wafers = *wafers;
    request.prio = *prio;
    request.step = *step;
    request.start_time = *start_time;
    request.time_offset = *time_offset;
    request.flow_tenths = *flow_tenths;
    request.keep_start = *keep_start != 0;
    // load_lot makes the step positive before it can fail, so the write-back below also matters
    // for a result of -1: an entry step of -7 comes back as 7. Only an exception skips it.
    const int result = tavrin::load_lot(request);
    *step = request.step;  // a negative entry step comes back positive
    return result;
  });
}
