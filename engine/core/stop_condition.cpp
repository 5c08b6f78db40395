// Checks of the host's stop condition, made by the lot mover and the tool sets.
#include "core/stop_condition.h"

#include "frame/engine_state.h"

namespace tavrin {

void StopCondition::reset() {
  mode = StopMode::kNone;
  armed = false;
  lot = -1;
  process = -1;
  step = -1;
  buffer_check = false;
  threshold = 10000;
  last_length = 0;
}

void check_lot_stop(std::int32_t lot, std::int32_t process, std::int32_t step) {
  StopCondition &c = engine().loop.stop_condition;
  if (!c.armed) return;
  if (c.mode == StopMode::kLotStep) {
    if (lot == c.lot && step == c.step) {
      engine().loop.stop_request = true;
      // Fires once: a second arrival of the lot at this step does not stop again.
      c.mode = StopMode::kNone;
      c.armed = false;
      c.lot = -1;
      c.step = -1;
    }
  } else if (c.mode == StopMode::kProcessStep) {
    if (process == c.process && step == c.step) engine().loop.stop_request = true;
  }
}

void check_buffer_stop(std::int32_t toolset, std::int32_t buffer_length) {
  StopCondition &c = engine().loop.stop_condition;
  if (!c.buffer_check || toolset != c.buffer_toolset) return;
  const std::int32_t previous = c.last_length;
  // In 64 bits: a threshold at either end of the int range must not overflow.
  const std::int64_t length = buffer_length;
  const std::int64_t threshold = c.threshold;
  if (threshold > 0) {
    if (length == threshold + 1 && buffer_length > previous) engine().loop.stop_request = true;
  } else if (threshold < 0) {
    if (length + 1 == -threshold && buffer_length < previous) engine().loop.stop_request = true;
  }
  c.last_length = buffer_length;
}

}  // namespace tavrin
