// The running statistics of the fab.
#include "stats/running_stats.h"

#include "frame/engine_state.h"
#include "frame/reporting.h"

namespace tavrin {

void note_wip_change() {
  if (engine().config.trace_on)
    engine().stats.wip_trace.push_back({sim_time, engine().lots.wip_count});
}

// Clears only the counters and times named here: finished_lots, delivered_lots, both trace series
// and start_clock keep what they held, so this call alone does not empty them.
void reset_running_stats() {
  engine().stats.lots_processed = 0;
  engine().stats.lots_out = 0;
  engine().stats.wafers_out = 0;
  engine().stats.interval_start = 0;
  engine().stats.run_started_at = 0;
  engine().stats.wall_ms_total = 0;
  engine().stats.last_return_time = 0;
  forget_run_output_losses();
}

}  // namespace tavrin
