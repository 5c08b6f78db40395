// Counters, sums and series kept while the simulation runs, from which the final
// output, the status reports and the host's monitor queries are made.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "stats/finished_lots.h"

namespace tavrin {

struct WipTracePoint {
  std::int32_t minute = 0;
  std::int32_t wip = 0;
};

struct BufferTracePoint {
  std::int32_t minute = 0;
  std::int32_t toolset = 0;
  std::int32_t length = 0;
};

// What the run has counted so far.
struct RunningStats {
  std::int32_t lots_processed = 0;             // delivered since initialisation
  std::int32_t lots_out = 0;                   // delivered after use_start
  std::int32_t wafers_out = 0;                 // their wafers
  FinishedLots finished_lots;                  // every delivered lot, in recording order
  std::vector<std::string> delivered_lots;     // lines of the lots delivered in this call
  std::vector<WipTracePoint> wip_trace;        // trace mode only
  std::vector<BufferTracePoint> buffer_trace;  // trace mode only

  std::int32_t interval_start = 0;   // sim_time when the current simulation call began
  std::int64_t run_started_at = 0;   // steady milliseconds at the start of the call
  std::int64_t wall_ms_total = 0;    // milliseconds spent in all simulation calls
  std::time_t last_return_time = 0;  // calendar time at the end of the last call
  std::time_t start_clock = 0;       // calendar time when initialisation completed
};

// Notes the current wip_count in the WIP trace (trace mode only); call after
// every change of wip_count.
void note_wip_change();
// Counters back to 0, and the output losses of an earlier run forgotten
// (initialisation).
void reset_running_stats();

}  // namespace tavrin
