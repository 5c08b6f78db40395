// Writers of the single end-of-run files, in the order the final output calls
// them. Each opens, writes and closes its own file and handles its own failure
// to open; none changes the simulation's state.
#pragma once

#include <cstdint>
#include <ctime>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "stats/running_stats.h"

namespace tavrin {

// ".wip" and ".buf" (trace mode): the WIP and buffer series; skipped silently
// when the file cannot be created.
void write_wip_series(const std::string &name, const std::vector<WipTracePoint> &series);
void write_buffer_series(const std::string &name, const std::vector<BufferTracePoint> &series);

// ".out" lot lines at the end of a run. False when the file cannot be opened in
// remote mode (the failure has been reported and sim_error set); message-box
// mode ends the host process instead.
bool append_out_lot_lines(const std::vector<FinishedLot> &lots);

// The clock figures of the ".out" summary.
struct RunClocks {
  std::time_t started = 0;         // initialisation completed
  std::time_t last_return = 0;     // end of the last simulation call
  std::int64_t wall_ms_total = 0;  // milliseconds spent simulating
};

// ".out" summary. Returns the end-time text it wrote, or nothing when the file
// could not be opened.
std::optional<std::string> append_out_summary(std::int32_t lots_processed, const RunClocks &clocks);

enum class CycleTimeKey { kProcess, kProduct };  // ".exo", ".prod"

// Cycle times arranged in one column per process or product.
void write_cycle_time_export(CycleTimeKey key, const std::vector<FinishedLot> &lots,
                             std::int32_t lots_processed);

// Where the ".prod" retry question reads its answer; standard input unless a
// test puts another stream here.
extern std::istream *prod_retry_input;

// Figures of one tool set for the usage table.
struct ToolsetUsage {
  std::int64_t wait_sum = 0;               // minutes waited by lots taken from the buffer
  std::int64_t arrivals = 0;               // lots that entered the buffer
  std::int64_t occupancy_sum = 0;          // buffer length summed over the measured minutes
  std::vector<std::int32_t> busy_minutes;  // per machine, measured period
};

// ".use": buffer and machine usage over the period P = total time - use start.
void write_use_table(const std::string &name, const std::string &end_time_text,
                     const std::vector<ToolsetUsage> &toolsets, std::int64_t period);

}  // namespace tavrin
