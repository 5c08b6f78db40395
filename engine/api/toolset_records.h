// Looking up the two records of a tool set by a number that came from outside
// (a host command, a lot's location, a run sheet step).
#pragma once

#include <cstdint>

#include "core/machine_group.h"
#include "core/toolset_queue.h"
#include "frame/engine_state.h"

namespace tavrin {

// The queue side of tool set t, or null when t names no tool set of the fab
// (or the fab was never built).
inline ToolsetQueue *queue_of(std::int32_t t) {
  if (t < 0 || t >= engine().model.toolset_count ||
      static_cast<std::size_t>(t) >= engine().fab.toolset_queues.size()) {
    return nullptr;
  }
  return engine().fab.toolset_queues[static_cast<std::size_t>(t)].get();
}

// The machine side of tool set t, or null as above.
inline MachineGroup *group_of(std::int32_t t) {
  if (t < 0 || t >= engine().model.toolset_count ||
      static_cast<std::size_t>(t) >= engine().fab.machine_groups.size()) {
    return nullptr;
  }
  return engine().fab.machine_groups[static_cast<std::size_t>(t)].get();
}

}  // namespace tavrin
