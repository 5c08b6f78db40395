// Writers of the single end-of-run files, in the order the final output calls
// them. Each opens, writes and closes its own file and handles its own failure
// to open; none changes the simulation's state. Each answers whether its file
// was written completely: false when it could not be opened or when something
// written did not reach it (reported, naming the file and the system's reason).
// Files written whole reach their name only when complete.
#pragma once

#include <cstdint>
#include <ctime>
#include <istream>
#include <string>
#include <vector>

#include "stats/running_stats.h"

namespace tavrin {

// ".wip" and ".buf" (trace mode): the WIP and buffer series; skipped silently
// when the file cannot be created.
bool write_wip_series(const std::string &name, const std::vector<WipTracePoint> &series);
bool write_buffer_series(const std::string &name, const std::vector<BufferTracePoint> &series);

enum class OutLines {
  kWritten,
  kIncomplete,  // opened, but not all of it reached the file
  kNotOpened,   // reported, sim_error set: the final output ends here
};

// ".out" lot lines at the end of a run. When the file cannot be opened in
// remote mode the failure is reported and sim_error set; message-box mode ends
// the host process instead.
OutLines append_out_lot_lines(const FinishedLots &lots);

// The clock figures of the ".out" summary.
struct RunClocks {
  std::time_t started = 0;         // initialisation completed
  std::time_t last_return = 0;     // end of the last simulation call
  std::int64_t wall_ms_total = 0;  // milliseconds spent simulating
};

// ".out" summary. Puts the end-time text it wrote into end_time, which stays as
// it was when the file could not be opened.
bool append_out_summary(std::int32_t lots_processed, const RunClocks &clocks,
                        std::string &end_time);

enum class CycleTimeKey { kProcess, kProduct };  // ".exo", ".prod"

// Cycle times arranged in one column per process or product.
// Without lots the file is removed, which is no failure.
bool write_cycle_time_export(CycleTimeKey key, const FinishedLots &lots,
                             std::int32_t lots_processed);

// ".opo": the operator demand per operator group (with -op).
bool write_operator_report();

// Figures of one tool set for the usage table.
struct ToolsetUsage {
  std::int64_t wait_sum = 0;               // minutes waited by lots taken from the buffer
  std::int64_t arrivals = 0;               // lots that entered the buffer
  std::int64_t occupancy_sum = 0;          // buffer length summed over the measured minutes
  std::vector<std::int32_t> busy_minutes;  // per machine, measured period
};

// ".use": buffer and machine usage over the period P = total time - use start.
bool write_use_table(const std::string &name, const std::string &end_time_text,
                     const std::vector<ToolsetUsage> &toolsets, std::int64_t period);

}  // namespace tavrin
