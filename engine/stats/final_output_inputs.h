// Stand-ins for the running statistics until they exist.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace tavrin {

struct FinishedLot {
  std::int32_t lot = 0, proc = 0, prod = 0, wafers = 0, prio = 0, start = 0, due = 0, stop = 0,
               dur = 0;
};
struct WipPoint {
  std::int32_t minute = 0, wip = 0;
};
struct BufferPoint {
  std::int32_t minute = 0, toolset = 0, length = 0;
};

}  // namespace tavrin
