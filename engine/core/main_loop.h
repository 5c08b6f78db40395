// One simulation call: the end-time check, the per-call resets, and the minute
// loop in which every participant works once and the end-of-minute transfer
// hands their mailboxes over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/idle_settlements.h"
#include "core/minute_calendar.h"
#include "core/stop_condition.h"
#include "core/transfer_lists.h"

namespace tavrin {

// How much work the minute loop did: lot-steps against visits of participants
// (for the benchmarks, which read them from a statically linked engine).
struct WorkCounts {
  std::uint64_t lot_steps = 0;       // lots leaving a tool set after a step
  std::uint64_t queue_visits = 0;    // tool set queue sides worked
  std::uint64_t machine_visits = 0;  // machine steps
  std::uint64_t group_visits = 0;    // group forwarding of finished lots
};

// What the minute loop keeps between minutes and between calls.
struct MainLoopState {
  TransferLists transfers;  // the mailboxes written in this minute
  // Per tool set, the next minute in which its queue side and its machine side
  // have work to do; minutes before it are left out (the outcome is the same).
  MinuteCalendar calendar;
  IdleSettlements idle_settlements;  // machines becoming idle without a step of their group
  std::int32_t call_end = 0;         // the first minute after the running call
  StopCondition stop_condition;      // set by the host between calls
  bool stop_request = false;         // the condition was met: the call ends after this minute
  bool start_list_read = false;      // the lot start list has been read
  bool manual_lot_pending = false;   // the manual lot line of this call is still to be started
  WorkCounts counts;
};

// Runs up to *minutes minutes (lowered to what the total time allows and written
// back); returns the minutes completed, 0 when nothing was simulated, -1 after a
// simulation error.
std::int32_t simulate(std::int32_t &minutes, const char *lot_line);

// One minute of the whole fab.
void simulate_minute();
// The tool sets' part of minute `now`: the machines filed to become idle in it,
// then in index order each queue side and (from minute 3 on) each machine
// side, where its wake minute has come.
void work_toolsets(std::int32_t now);

// Sizes the schedule for the tool sets, every participant awake.
void reset_minute_schedule(std::size_t toolsets);

}  // namespace tavrin
