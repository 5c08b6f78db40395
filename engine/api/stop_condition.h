// The stop condition a host sets between two simulation calls: a lot reaching
// a step, any lot of a process reaching a step, or a tool set's buffer crossing
// a threshold. The core reports lot arrivals and buffer changes here; a met
// condition raises stop_request, which ends the current simulation call after
// the minute in which it was raised.
#pragma once

#include <cstdint>

namespace tavrin {

enum class StopMode : std::int32_t { kNone = 0, kLotStep = 1, kProcessStep = 2, kBuffer = 3 };

struct StopCondition {
  StopMode mode = StopMode::kNone;
  bool armed = false;         // a lot or process condition is in force
  std::int32_t lot = -1;      // lot of a lot condition
  std::int32_t process = -1;  // process of a process condition
  std::int32_t step = -1;     // step index of a lot or process condition
  bool buffer_check = false;  // a buffer condition is in force
  std::int32_t buffer_toolset = 0;
  // Positive T: stop when the buffer grows past T; negative -T: stop when it
  // falls below T.
  std::int32_t threshold = 10000;
  std::int32_t last_length = 0;  // buffer length at the previous check
};

extern StopCondition stop_condition;

// Set during a minute when a stop condition is met; the main loop ends the call
// after that minute and clears it.
extern bool stop_request;

// Back to the values of a fresh run; the watched tool set is kept.
void reset_stop_condition();

// A lot has arrived at a run sheet step (called by the lot mover).
void check_lot_stop(std::int32_t lot, std::int32_t process, std::int32_t step);

// The buffer length of a tool set has been recomputed (called by the tool set work).
void check_buffer_stop(std::int32_t toolset, std::int32_t length);

}  // namespace tavrin
