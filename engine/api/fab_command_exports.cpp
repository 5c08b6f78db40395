// Exports of the fab commands and the buffer query. A missing argument is
// refused like a bad one.
#include "api/export_guard.h"
#include "api/fab_commands.h"
#include "tavrin/tavrin.h"

using tavrin::guarded;

// The pointer is tested before the lambda reads it, because guarded catches exceptions and not a
// null access. An empty buffer answers 0, so -1 stays free for a bad number.
extern "C" int tavrin_get_buffer_size(int32_t *toolset) {
  if (toolset == nullptr) return -1;
  return guarded([toolset] { return tavrin::get_buffer_size(*toolset); });
}

extern "C" int tavrin_change_wip(int32_t *wip) {
  if (wip == nullptr) return -1;
  return guarded([wip] { return tavrin::change_wip(*wip); });
}

extern "C" int tavrin_set_maintenance(int32_t *toolset, int32_t *machine, int32_t *minutes) {
  if (toolset == nullptr || machine == nullptr || minutes == nullptr) return -1;
  return guarded([=] { return tavrin::set_maintenance(*toolset, *machine, *minutes); });
}

// count is an input despite being a pointer; nothing is written back through it.
extern "C" int tavrin_machine_count(int32_t *toolset, int32_t *count) {
  if (toolset == nullptr || count == nullptr) return -1;
  return guarded([=] { return tavrin::machine_count(*toolset, *count); });
}

// All three pointers are required even for an unknown mode, which ignores a and b, clears the old
// condition and answers -1.
extern "C" int tavrin_set_stop(int32_t *mode, int32_t *a, int32_t *b) {
  if (mode == nullptr || a == nullptr || b == nullptr) return -1;
  return guarded([=] { return tavrin::set_stop(*mode, *a, *b); });
}
