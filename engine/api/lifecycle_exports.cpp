// Exports of the engine's life cycle: initialisation, reset and the tool set
// count. Thin wrappers: no exception leaves the engine.
#include <cstdint>

#include "frame/engine_state.h"
#include "frame/initialisation.h"

extern "C" int tavrin_init(TavrinHostWindow **window, const char *command_line, const char *in_dir,
                           const char *out_dir, int32_t *remote) {
  try {
    return tavrin::initialise(window, command_line, in_dir, out_dir, remote);
  } catch (...) {
    tavrin::engine().life.init_error = true;
    return -1;
  }
}

extern "C" int tavrin_undo_init(void) {
  try {
    return tavrin::undo_initialisation();
  } catch (...) {
    return 0;
  }
}

extern "C" int tavrin_get_toolset_count(void) {
  return tavrin::engine().model.toolset_count;
}
