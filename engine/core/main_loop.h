// One simulation call: the end-time check, the per-call resets, and the minute
// loop in which every participant works once and the end-of-minute transfer
// hands their mailboxes over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrin {

extern bool start_list_read;     // the lot start list has been read
extern bool manual_lot_pending;  // the manual lot line of this call is still to be started

// Runs up to *minutes minutes (lowered to what the total time allows and written
// back); returns the minutes completed, 0 when nothing was simulated, -1 after a
// simulation error.
std::int32_t simulate(std::int32_t &minutes, const char *lot_line);

// One minute of the whole fab.
void simulate_minute();

// Per tool set, the next minute in which its queue side and its machine side
// have work to do; minutes before it are left out (the outcome is the same).
extern std::vector<std::int32_t> queue_wake;
extern std::vector<std::int32_t> group_wake;
// Sizes the schedule for the tool sets, every participant awake.
void reset_minute_schedule(std::size_t toolsets);

}  // namespace tavrin
