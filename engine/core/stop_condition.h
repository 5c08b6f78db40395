// The stop condition a host sets between simulation calls, and the request that
// ends the current call after the minute in which the condition was met.
#pragma once

#include <cstdint>

namespace tavrin {

enum class StopMode : std::int32_t {
  kNone = 0,
  kLotStep = 1,      // a given lot reaches a given step (fires once)
  kProcessStep = 2,  // any lot of a given process reaches a given step
  kBuffer = 3,       // a tool set's buffer crosses a threshold
};

struct StopCondition {
  StopMode mode = StopMode::kNone;
  bool armed = false;  // a lot or process condition is in force
  std::int32_t lot = -1;
  std::int32_t process = -1;
  std::int32_t step = -1;
  bool buffer_check = false;        // a buffer condition is in force
  std::int32_t buffer_toolset = 0;  // kept across resets
  std::int32_t threshold = 10000;   // > 0: stop above it; < 0: stop below its magnitude
  std::int32_t last_length = 0;     // watched buffer length at the previous check

  // Back to the reset values (the watched tool set is kept).
  void reset();
};

// Lot and process condition: lot of process arrives at run sheet step.
void check_lot_stop(std::int32_t lot, std::int32_t process, std::int32_t step);
// Buffer condition: the buffer length of toolset has just been recomputed.
void check_buffer_stop(std::int32_t toolset, std::int32_t buffer_length);

}  // namespace tavrin
