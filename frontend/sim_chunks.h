// How a monitored Simulate splits its interval so that the plots follow the run.
#pragma once

#include <cstdint>

namespace morvanta {

struct ChunkPlan {
  int32_t chunks = 0;     // calls after which the plots are updated
  int32_t length = 0;     // minutes per such call
  int32_t remainder = 0;  // one more call when above 0, without a plot update
};

ChunkPlan plan_chunks(int32_t minutes);

}  // namespace morvanta
