// Exports of the engine's life cycle: initialisation, reset and the tool set
// count.
#include <cstdint>

#include "api/export_guard.h"
#include "frame/engine_state.h"
#include "frame/initialisation.h"

using tavrin::guarded;

extern "C" int tavrin_init(TavrinHostWindow **window, const char *command_line, const char *in_dir,
                           const char *out_dir, int32_t *remote) {
  return guarded([=] { return tavrin::initialise(window, command_line, in_dir, out_dir, remote); },
                 [] {
                   // A failed initialisation leaves the engine refusing to simulate.
                   tavrin::engine().life.init_error = true;
                   return -1;
                 });
}

extern "C" int tavrin_undo_init(void) {
  // The reset answers 0 even when it fails: the host unloads the engine after it.
  return guarded([] { return tavrin::undo_initialisation(); }, [] { return 0; });
}

extern "C" int tavrin_get_toolset_count(void) {
  return guarded([] { return tavrin::engine().model.toolset_count; });
}
