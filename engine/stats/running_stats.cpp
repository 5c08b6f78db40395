// The running statistics of the fab.
#include "stats/running_stats.h"

#include "frame/engine_state.h"
#include "frame/reporting.h"

namespace tavrin {

std::int32_t lots_processed = 0;
std::int32_t lots_out = 0;
std::int32_t wafers_out = 0;
std::vector<FinishedLot> finished_lots;
std::vector<std::string> delivered_lots;
std::vector<WipTracePoint> wip_trace;
std::vector<BufferTracePoint> buffer_trace;

std::int32_t interval_start = 0;
std::int64_t run_started_at = 0;
std::int64_t wall_ms_total = 0;
std::time_t last_return_time = 0;

void note_wip_change() {
  if (config.trace_on) wip_trace.push_back({sim_time, wip_count});
}

void reset_running_stats() {
  lots_processed = 0;
  lots_out = 0;
  wafers_out = 0;
  interval_start = 0;
  run_started_at = 0;
  wall_ms_total = 0;
  last_return_time = 0;
  forget_run_output_losses();
}

}  // namespace tavrin
