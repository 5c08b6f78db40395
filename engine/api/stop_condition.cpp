#include "api/stop_condition.h"

namespace tavrin {

StopCondition stop_condition;
bool stop_request = false;

void reset_stop_condition() {
  const std::int32_t watched = stop_condition.buffer_toolset;
  stop_condition = StopCondition{};
  stop_condition.buffer_toolset = watched;
}

void check_lot_stop(std::int32_t lot, std::int32_t process, std::int32_t step) {
  StopCondition &c = stop_condition;
  if (!c.armed || step != c.step) return;
  if (c.mode == StopMode::kLotStep && lot == c.lot) {
    stop_request = true;
    // A lot condition fires once: a later visit of the same step (after rework)
    // does not stop again.
    c.mode = StopMode::kNone;
    c.armed = false;
    c.lot = -1;
    c.step = -1;
  } else if (c.mode == StopMode::kProcessStep && process == c.process) {
    stop_request = true;
  }
}

void check_buffer_stop(std::int32_t toolset, std::int32_t length) {
  StopCondition &c = stop_condition;
  if (!c.buffer_check || toolset != c.buffer_toolset) return;
  // Wide arithmetic: the threshold is whatever the host passed.
  const std::int64_t t = c.threshold;
  const std::int64_t now = length;
  const std::int64_t before = c.last_length;
  if ((t > 0 && now == t + 1 && now > before) || (t < 0 && now + 1 == -t && now < before)) {
    stop_request = true;
  }
  c.last_length = length;
}

}  // namespace tavrin
