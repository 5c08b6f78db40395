// The simulation export: advances the fab by a number of minutes.
#include "api/export_guard.h"
#include "core/main_loop.h"
#include "frame/engine_state.h"
#include "tavrin/tavrin.h"

extern "C" int tavrin_sim(int32_t *minutes, const char *lot_line) {
  return tavrin::guarded([minutes, lot_line] {
    if (minutes == nullptr || !tavrin::engine().life.init_done) return -1;
    std::int32_t requested = *minutes;
    const std::int32_t result = tavrin::simulate(requested, lot_line != nullptr ? lot_line : "");
    *minutes = requested;
    return result;
  });
}
