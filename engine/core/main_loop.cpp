// The simulation call and its minute loop, and the end-of-minute transfer that
// hands every written mailbox to its receiver.
#include "core/main_loop.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <climits>
#include <cstdio>
#include <string>

#include "core/lot_exit.h"
#include "core/lot_mover.h"
#include "core/lot_starter.h"
#include "core/machine_group.h"
#include "core/stop_condition.h"
#include "core/toolset_queue.h"
#include "core/transfer_lists.h"
#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "platform/platform.h"
#include "stats/running_stats.h"

namespace tavrin {

void reset_minute_schedule(std::size_t toolsets) {
  engine().loop.calendar.reset(toolsets);
  engine().loop.idle_settlements.clear();
}

namespace {

std::uint64_t bit(std::int32_t m) {
  return std::uint64_t{1} << m;
}

// Machines filed at their finish to become idle in a minute that a stopped
// call did not reach (the one that would have come or the next; a finish files
// at most two minutes ahead) are finished again, their idle flag as it was: the
// next call steps them.
void unsettle_pending_idle(EngineState &state) {
  for (const std::int32_t minute : {sim_time, sim_time + 1})
    state.loop.idle_settlements.take(minute, [&state](MachineSlotRef r) {
      MachineSlot &slot =
          state.fab.group_table[static_cast<std::size_t>(r.toolset)]->slots[r.machine];
      slot.state = machine_state::kFinished;
      slot.idle_flag = false;
    });
}

}  // namespace

void apply_transfers() {
  EngineState &state = engine();
  TransferLists &x = state.loop.transfers;
  LotMover &mover = state.fab.lot_mover;
  ToolsetQueue *const *const queues = state.fab.queue_table.data();
  MachineGroup *const *const groups = state.fab.group_table.data();
  MinuteCalendar &calendar = state.loop.calendar;
  if (x.new_lot_ready) {
    mover.lot_inbox = state.fab.lot_starter.new_lot;
    x.new_lot_ready = false;
  }
  if (x.lot_outbox_ready) {
    state.fab.lot_exit.hand_over(mover.lot_outbox);
    x.lot_outbox_ready = false;
  }
  // A departure is taken only when its mailbox holds a token not taken before.
  for (const std::int32_t t : x.from_toolset) {
    const LotToken &box = queues[t]->departure_box;
    LotToken &seen = mover.from_toolset[static_cast<std::size_t>(t)].token;
    // The lot numbers first, that one load already holds: a tool set's next
    // departure is nearly always another lot.
    if (box.lot == 0 || (box.lot == seen.lot && box == seen)) continue;
    seen = box;
    mover.departures_pending.insert(t);
  }
  // Each list is emptied after its walk, with its ends still at hand: nothing
  // the transfer calls notes a mailbox.
  x.from_toolset.clear();
  // The clock, which nothing in the transfer moves, is read once for the
  // dispatches and the returns: each store of theirs could change it for all
  // the compiler knows, and the wheel's slot for it is then worked out once.
  // A dispatch's two numbers are read apart: read as one word, they would be
  // split into two registers again.
  const std::int32_t now = sim_time;
  for (const MachineSlotRef &r : x.dispatch) {
    const std::int32_t t = r.toolset;
    const std::int32_t m = r.machine;
    MachineGroup &g = *groups[t];
    g.slots[m].input_box = queues[t]->dispatch_box[m];
    g.inputs_pending |= bit(m);
    calendar.file_soon(MinuteCalendar::kGroup, static_cast<std::size_t>(t), now);
  }
  x.dispatch.clear();
  // A return only adds a departure: the tool set need work only when that leaves.
  const auto take_return = [queues, &calendar, now](MachineSlotRef r, const LotToken &returned) {
    ToolsetQueue &q = *queues[r.toolset];
    const auto t = static_cast<std::size_t>(r.toolset);
    if (q.take_return_in_transfer(r.machine, returned)) {
      calendar.file_earlier(MinuteCalendar::kDeparture, t, q.next_departure_minute(now));
      return;
    }
    calendar.file_soon(MinuteCalendar::kQueue, t, now);
  };
  // The group work's returns come first, then the forwarded lots, each handed
  // on from its finished box, which no dispatch writes before this transfer.
  // Forwarding reads and writes only the group's slot and taking a return only
  // the tool set, so each forwarded lot is taken as soon as it is forwarded.
  for (const MachineSlotRef r : x.output)
    take_return(r, groups[r.toolset]->slots[r.machine].output_box);
  x.output.clear();
  for (const MachineSlotRef r : x.forward) {
    MachineGroup &g = *groups[r.toolset];
    if (g.forward_finished(r.machine)) take_return(r, g.slots[r.machine].finished_box());
  }
  x.forward.clear();
  // New flags matter to a tool set only when a machine became free while lots
  // wait, which may let it dispatch, or when its usage trace counts them: its
  // buffer cannot change before it works (so a buffer empty now wakes nothing,
  // and its lists lie on the line of the free flags), and a down flag is read
  // only while dispatching.
  ToolsetSet flagged;
  const bool every_flag = state.config.p1_mode;
  // A tool set traces its usage only in a run with traces on (its row's
  // parameters say so then): without them, or -p1, the walks below read no
  // tool set's parameters and are made without asking.
  const auto take_flags = [&]<bool kFlagsCount>() {
    const auto flags_count = [every_flag](const ToolsetQueue &q) {
      return kFlagsCount && (every_flag || q.params.usage_trace);
    };
    // Machines that become idle in the minute just worked, as their finish
    // settled it.
    state.loop.idle_settlements.take(sim_time - 1,
                                     [queues, &flagged, flags_count](MachineSlotRef r) {
                                       ToolsetQueue &q = *queues[r.toolset];
                                       q.set_free(r.machine, true);
                                       if (!q.lists_empty() || flags_count(q))
                                         flagged.insert(r.toolset);
                                     });
    for (const MachineSlotRef r : x.idle) {
      ToolsetQueue &q = *queues[r.toolset];
      const bool free = groups[r.toolset]->slots[r.machine].idle_flag;
      q.set_free(r.machine, free);
      if ((free && !q.lists_empty()) || flags_count(q)) flagged.insert(r.toolset);
    }
    for (const MachineSlotRef r : x.down) {
      ToolsetQueue &q = *queues[r.toolset];
      q.set_down(r.machine, groups[r.toolset]->slots[r.machine].down_flag);
      if (flags_count(q)) flagged.insert(r.toolset);
    }
    x.idle.clear();
    x.down.clear();
    // Without traces or -p1 a flagged tool set has lots waiting, and its wake
    // is its dispatch minute, asked without the checks for either.
    flagged.for_each([queues, &calendar](std::int32_t t) {
      const ToolsetQueue &q = *queues[t];
      calendar.file_earlier(
          MinuteCalendar::kQueue, static_cast<std::size_t>(t),
          kFlagsCount ? q.wake_for_new_flags() : q.next_dispatch_minute(sim_time));
    });
  };
  if (every_flag || state.config.trace_on) {
    take_flags.template operator()<true>();
  } else {
    take_flags.template operator()<false>();
  }
  for (const MachineSlotRef r : x.finished) {
    MachineGroup &g = *groups[r.toolset];
    if (g.forwards_at_once()) {
      // Forwarded from the finished box by the next transfer. Noted by value,
      // with the growth out of line: push_back() would keep the entry on the
      // stack for its growth at every entry.
      append(x.forward, r);
      continue;
    }
    g.slots[r.machine].finished_inbox = g.slots[r.machine].finished_box();
    g.finished_pending |= bit(r.machine);
    calendar.file_soon(MinuteCalendar::kGroup, static_cast<std::size_t>(r.toolset), sim_time);
  }
  x.finished.clear();
  // Arrivals after the flags: a lot taken here wakes its tool set only for
  // the dispatch it makes possible, with the machines as they now stand.
  // Walked in the order of `routed`: an arrival changes only its lot, its own
  // tool set and that tool set's calendar entry (the list nodes it takes from
  // the shared spares are alike), so no order can be seen, and the walk reads
  // the delivery's table in the order it was written.
  // The count, the tool set table and the tool set number are read from the
  // engine again after a lot is taken: kept in registers across that call,
  // they would be saved and restored around it.
  for (std::size_t i = 0; i < mover.routed_count(); ++i) {
    ToolsetQueue &q = *state.fab.queue_table[mover.routed_toolset(i)];
    const bool taken = q.take_arrival_in_transfer(mover.routed[i]);
    const auto t = static_cast<std::size_t>(mover.routed_toolset(i));
    if (taken)
      calendar.file_earlier(MinuteCalendar::kQueue, t, q.next_dispatch_minute(sim_time));
    else
      calendar.file_soon(MinuteCalendar::kQueue, t, sim_time);
  }
  mover.delivered.clear();
  // Without -p1 these lists are never consulted and keep what they hold.
  if (!state.config.p1_mode) return;
  for (const MachineSlotRef r : x.interruptible)
    queues[r.toolset]->interruptible[r.machine] = groups[r.toolset]->interruptible[r.machine];
  for (const MachineSlotRef r : x.handback) {
    ToolsetQueue &q = *queues[r.toolset];
    q.handback_box[r.machine] = groups[r.toolset]->handback_box[r.machine];
    q.handbacks_pending |= bit(r.machine);
  }
  for (const MachineSlotRef r : x.interrupt)
    groups[r.toolset]->interrupt_request[r.machine] =
        queues[r.toolset]->interrupt_request[r.machine];
  x.interruptible.clear();
  x.handback.clear();
  x.interrupt.clear();
}

namespace {

// Nothing in a minute's work moves the clock. Said where the inline steps of
// a tool set begin, it lets the compiler take `now` and sim_time for each
// other, and so load the clock, which lies behind the global offset table,
// less often. The debug builds check it.
[[gnu::always_inline]] inline void clock_stays_at(std::int32_t now) {
#ifdef NDEBUG
  if (sim_time != now) __builtin_unreachable();
#else
  assert(sim_time == now);
#endif
}

// The walk of work_toolsets() for minutes from 3 on, when `machines_step`, or
// before: each knows whether machines step without asking at every group.
template <bool machines_step>
[[gnu::always_inline]] inline void work_due_toolsets(std::int32_t now) {
  FabParticipants &fab = engine().fab;
  MainLoopState &loop = engine().loop;
  MinuteCalendar &calendar = loop.calendar;
  ToolsetQueue *const *const queues = fab.queue_table.data();
  MachineGroup *const *const groups = fab.group_table.data();
  const std::size_t slot = calendar.take(now);
  // Unrolled, each word's walk has the word's place as a constant instead of
  // in registers kept across the calls.
#pragma GCC unroll 2
  for (std::size_t w = 0; w < MinuteCalendar::kWords; ++w) {
    // The words in registers: the calls below could otherwise change the slot.
    const std::uint64_t queue_bits = calendar.take_word(MinuteCalendar::kQueue, w, slot);
    const std::uint64_t group_bits = calendar.take_word(MinuteCalendar::kGroup, w, slot);
    const std::uint64_t departure_bits = calendar.take_word(MinuteCalendar::kDeparture, w, slot);
    // Only tool sets of the tables are filed: the calendar is sized for them
    // (fill_toolset_pointer_tables), so no bit needs masking here.
    const std::uint64_t queue_or_departure_bits = queue_bits | departure_bits;
    std::uint64_t bits = queue_or_departure_bits | group_bits;
    while (bits != 0) {
      // Widened through unsigned, as the count is never negative: the visit's
      // inlined machine stepping then compiles to fewer instructions.
      const auto b = static_cast<std::size_t>(static_cast<unsigned>(std::countr_zero(bits)));
      // The tool set's bit is what clearing the lowest one took away: the
      // clearing is needed anyway, and isolating the bit apart cost two more.
      const std::uint64_t rest = bits & (bits - 1);
      const std::uint64_t mask = bits ^ rest;
      bits = rest;
      const std::size_t t = w * 64 + b;
      // A visit for the group alone, the most frequent kind, asks once about
      // both sides of the queue and not about the group.
      if ((queue_or_departure_bits & mask) != 0) {
        if ((queue_bits & mask) != 0 && calendar.due(MinuteCalendar::kQueue, t) <= now) {
          ToolsetQueue &queue = *queues[t];
          ++loop.counts.queue_visits;
          queue.work();
          calendar.file_ahead(MinuteCalendar::kQueue, t, w, mask, queue.next_work_minute());
          calendar.file_ahead(MinuteCalendar::kDeparture, t, w, mask,
                              queue.next_departure_minute(now + 1));
        } else if ((departure_bits & mask) != 0) {
          // The queue's work of this minute would only let its first lot
          // leave. Nor is this side asked whether it is due: an entry left
          // behind finds its first lot not ready yet, which depart_one()
          // checks anyway, and files the same minute again.
          ToolsetQueue &queue = *queues[t];
          ++loop.counts.queue_visits;
          clock_stays_at(now);
          queue.depart_one();
          calendar.file_ahead(MinuteCalendar::kDeparture, t, w, mask,
                              queue.next_departure_minute(now + 1));
        }
        if ((group_bits & mask) == 0) continue;
      }
      // A group is not asked whether it is due: only its own visit files it
      // later, with the minute its machines and group work next need, and
      // nothing else changes that before then without filing it sooner. So an
      // entry left behind steps no machine, finds no group work and files the
      // same minute again, and leaving it out of the walk cost more than that.
      // Machines are stepped, and finished lots forwarded, from minute 3 on.
      if constexpr (!machines_step) {
        if (calendar.due(MinuteCalendar::kGroup, t) <= now)
          calendar.file(MinuteCalendar::kGroup, t, calendar.due(MinuteCalendar::kGroup, t));
        continue;
      }
      MachineGroup &group = *groups[t];
      clock_stays_at(now);
      group.step_machines();
      if (group.group_work_due(now)) {
        ++loop.counts.group_visits;
        group.group_work();
      }
      clock_stays_at(now);
      calendar.file_ahead(MinuteCalendar::kGroup, t, w, mask, group.next_work_minute());
    }
  }
}

// The first minutes, kept apart from the walk of all others.
[[gnu::noinline]] void work_toolsets_before_machines_step(std::int32_t now) {
  work_due_toolsets<false>(now);
}

}  // namespace

// Out of line: inlined into simulate(), it and the lot moves of the minute
// compiled to more instructions.
[[gnu::noinline]] void work_toolsets(std::int32_t now) {
  if (now >= 3) [[likely]] {
    work_due_toolsets<true>(now);
  } else {
    work_toolsets_before_machines_step(now);
  }
}

void simulate_minute() {
  FabParticipants &fab = engine().fab;
  if (fab.lot_starter.may_release(sim_time, engine().loop.manual_lot_pending))
    fab.lot_starter.release();
  // The work of a minute never changes the schedule; only the transfer does.
  work_toolsets(sim_time);
  fab.lot_mover.move_lots();
  ++fab.lot_mover.minute_counter;
  sim_time = fab.lot_mover.minute_counter;
  fab.lot_exit.end_minute(sim_time);
  const PluginBinding &plugin = engine().plugin;
  if (plugin.customer_active && plugin.dispatcher != nullptr) {
    int time = sim_time;
    try {
      plugin.dispatcher->SetTime(time);
    } catch (...) {
    }
  }
  apply_transfers();
}

std::int32_t simulate(std::int32_t &minutes, const char *lot_line) {
  EngineState &state = engine();
  const std::int32_t total_time = state.config.total_time;
  const std::int64_t requested_end = std::int64_t{sim_time} + minutes;
  if (requested_end > total_time) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Requested end time of simulation %ld is greater than preset total time -t %ld.",
                  static_cast<long>(requested_end + 1), static_cast<long>(total_time));
    send_status(text);
    if (sim_time >= total_time) return 0;
    minutes = total_time - sim_time - 1;
    if (minutes == 0) return 0;
    std::snprintf(text, sizeof text, "Remaining simulation time %ld.", static_cast<long>(minutes));
    send_status(text);
  }

  MainLoopState &loop = state.loop;
  state.texts.lot_line_text = lot_line != nullptr ? lot_line : "";
  loop.manual_lot_pending = !state.texts.lot_line_text.empty();

  state.stats.delivered_lots.clear();
  for (MachineGroup *group : state.fab.group_table) {
    group->clear_recent_busy();
    group->wake_all();  // the host may have changed downtimes or machine counts
  }
  // ... or the buffers: every participant looks again in the first minute.
  loop.calendar.wake_all(sim_time);
  // Machines filed to become idle after the last call stopped are stepped
  // instead: they were all woken above (nothing is left filed when the last
  // call ended normally).
  unsettle_pending_idle(state);
  loop.call_end = static_cast<std::int32_t>(
      std::min<std::int64_t>(std::int64_t{sim_time} + minutes, INT32_MAX));
  state.stats.interval_start = sim_time;

  if (!loop.start_list_read) {
    state.fab.lot_starter.read_start_list();
    loop.start_list_read = true;
  }

  state.stats.run_started_at = platform::steady_milliseconds();
  send_status("Simulation started");

  std::int32_t completed = 0;
  for (std::int32_t i = 0; i < minutes; ++i) {
    simulate_minute();
    if (loop.stop_request) break;
    ++completed;
  }

  loop.stop_request = false;
  unsettle_pending_idle(state);
  // The occupancy of minutes without work is counted now, before anyone reads it.
  for (ToolsetQueue *queue : state.fab.queue_table) queue->account_occupancy(sim_time - 1);
  state.stats.last_return_time = platform::wall_seconds();
  const std::int64_t elapsed = platform::steady_milliseconds() - state.stats.run_started_at;
  state.stats.wall_ms_total += elapsed;

  if (state.life.sim_error) {
    log_line("Error during simulation!");
    return -1;
  }
  char text[96];
  std::snprintf(text, sizeof text, "Returned from simulation after %5.1f seconds.     ",
                static_cast<double>(elapsed) * 0.001);
  send_status(text);
  return completed;
}

}  // namespace tavrin
