// The queue side of a tool set: arrivals, ordering by the dispatch rule,
// dispatching single lots, setup-aware choices and batches, departures.
#include "core/toolset_queue.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "core/lot_mover.h"
#include "core/machine_group.h"
#include "core/operator_model.h"
#include "core/run_sheet_lookup.h"
#include "core/stop_condition.h"
#include "core/transfer_lists.h"
#include "frame/engine_state.h"
#include "frame/numeric.h"
#include "frame/reporting.h"
#include "input/transport_matrix.h"
#include "stats/run_output_lines.h"
#include "stats/running_stats.h"

namespace tavrin {

namespace {

// Calls f(m) for every set bit of bits in ascending order.
template <typename F>
void for_each_bit(std::uint64_t bits, F f) {
  while (bits != 0) {
    const int m = std::countr_zero(bits);
    // Clears the lowest set bit, so the loop runs once per set bit and ends at zero: bits 1010
    // give f(1), then f(3). The argument is a copy, so f may change the mask it came from.
    bits &= bits - 1;
    f(static_cast<std::int32_t>(m));
  }
}

// Guards every use of a recipe number as an index into recipe_count and recipe_time. A lot with a
// recipe outside the range still queues, but is not counted.
bool valid_recipe(std::int32_t recipe) {
  return recipe >= 0 && recipe < kRecipeCount;
}

// Cumulative raw process time of a process up to and including a step.
std::int32_t cumulative_time(std::int32_t process, std::int32_t step) {
  // An unknown process, an empty time table or a negative step gives 0. A step past the end takes
  // the last total, so the index stays inside the table.
  const ProcessTimes &process_times = engine().model.process_times;
  const auto it = process_times.find(process);
  if (it == process_times.end() || it->second.empty() || step < 0) return 0;
  const std::vector<std::int32_t> &times = it->second;
  return times[std::min<std::size_t>(static_cast<std::size_t>(step), times.size() - 1)];
}

// The parts of the lot's critical ratio that stay while it waits.
RatioParts critical_ratio_parts(const LotToken &token, const LotRecord &r) {
  // The share of the run sheet still ahead; a step count of 0 would divide by zero and counts as
  // nothing left.
  const float remaining = r.step_count > 0 ? static_cast<float>(r.step_count - token.step) /
                                                 static_cast<float>(r.step_count)
                                           : 0.0f;
  // Adding 1 keeps the denominator at 1 when nothing is left to do. For step 25 of 100, flow
  // factor 2 and raw time 1000 it is 0.75 * 2 * 1000 + 1 = 1501, so a lot due at 5002 has the
  // ratio 3002 / 1501 = 2 in minute 2000.
  return {r.due, remaining * r.flow_factor * static_cast<float>(r.raw_process_time) + 1.0f};
}

// run_sheet_step(process, step).rework, answered inline when the look-up
// shortcut holds the process: every departure asks for it, and most steps
// have none.
std::int32_t step_rework(std::int32_t process, std::int32_t step) {
  if (const RunSheet *sheet = shortcut_run_sheet(process))
    return step_of_sheet(*sheet, step).rework;
  return run_sheet_step(process, step).rework;
}

// list_push_back(), inlined where a lot enters a tool set's buffer.
// The node is filled before the splice, so that the splice is the last step.
[[gnu::always_inline]] inline void push_back_reusing(PrioList &list, const LotToken &token) {
  PrioList &spare_nodes = engine().fab.queue_scratch.spare_nodes;
  if (spare_nodes.empty()) {
    list.push_back(token);
    return;
  }
  spare_nodes.front() = token;
  list.splice(list.end(), spare_nodes, spare_nodes.begin());
}

// append(), forced inline where nearly every lot is dispatched: the
// compiler keeps it out of line in the large function of the minute's work.
template <typename T>
[[gnu::always_inline]] inline void append_inline(std::vector<T> &list, T value) {
  if (list.size() != list.capacity()) [[likely]] {
    list.push_back(value);
  } else {
    append_growing(list, value);
  }
}

}  // namespace

void list_push_back(PrioList &list, const LotToken &token) {
  push_back_reusing(list, token);
}

void list_release_front(PrioList &list) {
  PrioList &spare_nodes = engine().fab.queue_scratch.spare_nodes;
  spare_nodes.splice(spare_nodes.begin(), list, list.begin());
}

void list_release(PrioList &list, PrioList::iterator node) {
  PrioList &spare_nodes = engine().fab.queue_scratch.spare_nodes;
  spare_nodes.splice(spare_nodes.begin(), list, node);
}

ToolsetQueue::ToolsetQueue(std::int32_t toolset_number)
    : arrival_toolset_(toolset_number), toolset(toolset_number) {}

void ToolsetQueue::set_up(const QueueParams &p, std::int32_t seed_value) {
  params = p;
  params.machines = std::clamp(p.machines, 0, kMachineSlots);
  ordering = params.rule_active ? static_cast<DispatchRule>(params.rule) : DispatchRule::kFifo;
  transport_operators_ = params.operators[kOpTransport].required;
  // The minutes up to the measurement's start count as counted already.
  occupancy_through = std::max(occupancy_through, engine().config.use_start);
  full_visit_ = static_cast<std::uint8_t>((engine().config.p1_mode ? kFullForP1 : 0) |
                                          (params.usage_trace ? kFullForTrace : 0) |
                                          (params.customer_rule ? kForeignCode : 0));

  for (std::int32_t m = 0; m < kMachineSlots; ++m) {
    interrupt_request[m] = false;
    engine().loop.transfers.interrupt.push_back({toolset, m});
    dispatch_box[m] = LotToken{};
    return_seen[m] = LotToken{};
  }
  recipe_count.fill(0);

  const std::uint32_t state =
      static_cast<std::uint32_t>(seed_value) + static_cast<std::uint32_t>(toolset);
  rework_rng.seed(state, 100);
  machine_rng.seed(state, params.machines);
}

bool ToolsetQueue::debug_here() const {
  return debug_covers(toolset);
}

// ---------------------------------------------------------------------------
// The minute's work

std::int32_t ToolsetQueue::next_work_minute_new_count() const {
  new_service_mask();
  return next_work_minute();
}

std::int32_t ToolsetQueue::next_batch_minute(std::int32_t from) const {
  if (*std::max_element(recipe_count.begin(), recipe_count.end()) >= params.min_lots)
    return even_minute(from);
  if (!params.batch_wait_active) return INT32_MAX;
  // Otherwise the first lot to exceed the batch wait forms a batch of its own.
  std::int64_t first = INT64_MAX;
  for (const int prio : {2, 0}) {
    for (const LotToken &token : prio_lists[static_cast<std::size_t>(prio)]) {
      const LotRecord *record = engine().lots.find_record(token.lot);
      const std::int64_t entered = record == nullptr ? 0 : record->queue_entry_time;
      first = std::min(first, entered + engine().config.batch_wait + 1);
    }
  }
  return even_minute(std::max<std::int64_t>(first, from));
}

// The usage trace and the p1 mode need the current minute worked in any case. Otherwise newly set
// machine flags matter only if they make a dispatch possible.
std::int32_t ToolsetQueue::wake_for_new_flags() const {
  if (params.usage_trace || engine().config.p1_mode) return sim_time;
  return next_dispatch_minute(sim_time);
}

void ToolsetQueue::account_occupancy(std::int32_t through) {
  // Minutes counted already add nothing (the transfer that took an arrival
  // counted up to the minute before the tool set's work).
  if (through <= occupancy_through) return;
  occupancy_sum += std::int64_t{buffer_length} * (through - occupancy_through);
  occupancy_through = through;
}

void ToolsetQueue::work() {
  account_occupancy(sim_time - 1);
  EngineState &state = engine();
  // Most visits have nothing to take and at most one lot to dispatch: they
  // are done here with tail calls only, so that this saves no registers; any
  // other visit does the whole work out of line.
  const bool departure_due =
      first_in_box_ ? departure_box.ready_time <= sim_time
                    : !departure_ring_.empty() && departure_ring_.front().ready_time <= sim_time;
  if ((full_visit_ & kFullVisit) != 0 || returns_pending != 0 || departure_due || arrival_pending)
      [[unlikely]] {
    work_in_full();
    return;
  }
  if ((sim_time & 1) != 0) return;
  // A new machine count is met in a call that ends the visit, so that the
  // free flags are read after the mask and need no register saved for it.
  if (params.machines != service_count_) [[unlikely]] {
    work_with_new_count();
    return;
  }
  const std::uint64_t candidates = free.bits & service_mask_;
  if (candidates == 0 || lists_empty()) return;
  const auto first_machine = static_cast<std::int32_t>(std::countr_zero(candidates));
  if (params.customer_rule || params.batching ||
      (params.setup_aware && (params.stepper || params.implanter))) {
    dispatch();
    return;
  }
  // plain_dispatch() of a list no order follows, whose first lot is
  // dispatched with its bookkeeping before the node leaves the list (the
  // buffer's length counted without it): the rest, which makes calls, is
  // the visit's last call.
  const std::size_t p = prio_lists[1].size() != 0 ? 1 : !prio_lists[2].empty() ? 2 : 0;
  std::vector<MachineSlotRef> &sent = state.loop.transfers.dispatch;
  const StopCondition &stop = state.loop.stop_condition;
  if (((followed_ >> p) & 0b1001u) != 0 || sent.size() == sent.capacity() ||
      (stop.buffer_check && toolset == stop.buffer_toolset)) {
    plain_dispatch(first_machine);
    return;
  }
  LotToken &box = dispatch_box[first_machine];
  box = prio_lists[p].front();
  dispatched_list_ = static_cast<std::uint8_t>(p);
  sent.push_back(MachineSlotRef{toolset, first_machine});
  if (valid_recipe(box.recipe)) [[likely]]
    --recipe_count[box.recipe];
  buffer_length = static_cast<std::int32_t>(prio_lists[0].size() + prio_lists[1].size() +
                                            prio_lists[2].size() - 1);
  if (buffer_length == 0) {
    finish_last_dispatch(box.lot);
    return;
  }
  finish_plain_dispatch(box.lot, first_machine);
}

void ToolsetQueue::work_with_new_count() {
  new_service_mask();
  // Nothing before the mask's check changed anything the visit reads again.
  work();
}

void ToolsetQueue::finish_last_dispatch(std::int32_t lot) {
  // Only the list is kept across the record's look-up, for its release.
  const LotRecord *record = engine().lots.find_record(lot);
  wait_sum += sim_time - (record == nullptr ? 0 : record->queue_entry_time);
  PrioList &spare_nodes = engine().fab.queue_scratch.spare_nodes;
  PrioList &list = prio_lists[dispatched_list_];
  spare_nodes.splice(spare_nodes.begin(), list, list.begin());
}

void ToolsetQueue::finish_plain_dispatch(std::int32_t lot, std::int32_t first_machine) {
  // Only the record's look-up in the map calls here before the end, and
  // the list is read after it.
  const LotRecord *record = engine().lots.find_record(lot);
  wait_sum += sim_time - (record == nullptr ? 0 : record->queue_entry_time);
  // The rest of plain_dispatch() without a customer rule (lots are left:
  // see finish_last_dispatch()), decided before the node's release, which
  // changes nothing it reads.
  // A free machine above the first is looked for first: without one nothing
  // follows, and the down flags, on a line of their own, are not read. With
  // one the first is not the last machine in service.
  PrioList &list = prio_lists[dispatched_list_];
  if (const std::int32_t second_machine = lowest_free_machine(first_machine + 1);
      second_machine >= 0 && two_machines_available()) {
    release_and_dispatch(list, second_machine);
    return;
  }
  release_first(list);
}

void ToolsetQueue::release_first(PrioList &list) {
  list_release_front(list);
}

void ToolsetQueue::release_and_dispatch(PrioList &list, std::int32_t machine) {
  list_release_front(list);
  dispatch_highest(machine);
}

void ToolsetQueue::work_in_full() {
  if (engine().config.p1_mode) {
    const MachineGroup &group = *engine().fab.group_table[static_cast<std::size_t>(toolset)];
    for (std::int32_t m = 0; m < kMachineSlots; ++m) {
      interrupt_request[m] = false;
      if (group.interrupt_request[m]) engine().loop.transfers.interrupt.push_back({toolset, m});
    }
  }
  if (returns_pending != 0) take_returns();
  depart_one();
  if (engine().config.p1_mode && handbacks_pending != 0) take_handbacks();
  // The arrival box changes only with a transfer that sets arrival_pending,
  // and nothing before this in the work sets it.
  if (arrival_pending) {
    arrival_pending = false;
    take_arrival(arrival);
  }
  if ((sim_time & 1) == 0) dispatch();
  if (params.usage_trace) update_usage_trace();
  // This minute is counted with the buffer as the work leaves it by whatever
  // changes the buffer next, or at the end of the call.
}

// ---------------------------------------------------------------------------
// Returns and departures

void ToolsetQueue::take_returns() {
  const std::uint64_t ready = returns_pending & in_service_mask();
  returns_pending &= ~ready;
  returns_waiting_ = returns_pending != 0;
  for_each_bit(ready, [this](std::int32_t m) { take_return(m, return_box[m]); });
}

bool ToolsetQueue::take_return_in_transfer(std::int32_t m, const LotToken &token) {
  // With -p1 the tool set works every minute anyway; a machine beyond the
  // count keeps its return until the count grows again. Only then, or when an
  // earlier return still waits in it, is the box read later.
  if (engine().config.p1_mode || m >= params.machines) {
    return_box[m] = token;
    returns_pending |= std::uint64_t{1} << m;
    returns_waiting_ = true;
    return false;
  }
  if (returns_waiting_ && ((returns_pending >> m) & 1u) != 0) return_box[m] = token;
  take_return(m, token);
  return true;
}

std::int32_t ToolsetQueue::next_departure_minute(std::int32_t from) const {
  if (first_in_box_) return std::max(departure_box.ready_time, from);
  return departure_ring_.empty() ? INT32_MAX : std::max(departure_ring_.front().ready_time, from);
}

void ToolsetQueue::take_return(std::int32_t m, const LotToken &box) {
  // The lot number read once: the copy into return_seen could change the box
  // for all the compiler knows.
  const std::int32_t lot = box.lot;
  if (lot == 0 || (lot == return_seen[m].lot && box == return_seen[m])) return;
  return_seen[m] = box;
  if (lot <= 0) {
    take_batch_return(m);
    return;
  }
  // A ring that must grow first is met in a call that ends the return, so
  // that the common path makes none before its end and saves no registers.
  if ((first_in_box_ || !departure_ring_.empty()) && departure_ring_.full()) [[unlikely]] {
    take_return_growing(box);
    return;
  }
  LotToken &token = new_departure();
  token = box;
  schedule_departure(token);
}

void ToolsetQueue::take_return_growing(const LotToken &box) {
  LotToken &token = new_departure();
  token = box;
  schedule_departure(token);
}

void ToolsetQueue::take_batch_return(std::int32_t m) {
  // Its members advance to their next step and leave one by one.
  PrioList &members = batch_list[m];
  for (LotToken &member : members) {
    ++member.step;
    schedule_departure(member);
    new_departure() = member;
  }
  PrioList &spare_nodes = engine().fab.queue_scratch.spare_nodes;
  spare_nodes.splice(spare_nodes.begin(), members);
}

std::int32_t ToolsetQueue::matrix_transport_minutes(const LotToken &token) const {
  return transport_minutes(params.unl_d, toolset,
                           run_sheet_step(token.process, token.step).toolset);
}

void ToolsetQueue::note_unload_time(std::int32_t lot, std::int32_t d) {
  engine().lots.record(lot).unload_time = d;
}

void ToolsetQueue::schedule_departure(LotToken &token) {
  const std::int32_t own = params.unl_d;
  if (own < 0 || transport_operators_) [[unlikely]] {
    schedule_other_departure(token);
    return;
  }
  // The range's end as below; a time of its own is never negative.
  token.ready_time =
      static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{sim_time} + own, INT32_MAX));
}

void ToolsetQueue::schedule_other_departure(LotToken &token) {
  // A tool set's own unload time is the transport time to wherever the lot goes next.
  const std::int32_t d = params.unl_d >= 0 ? params.unl_d : matrix_transport_minutes(token);
  if (transport_operators_) note_unload_time(token.lot, d);
  // A transport time near the end of the minute range never ends: it stops at
  // the last minute instead of wrapping to a past one.
  token.ready_time = saturate_to_int32(std::int64_t{sim_time} + d);
}

void ToolsetQueue::depart_first() {
  // The token goes straight into the box; the rework check changes it there.
  LotToken &token = departure_box;
  if (first_in_box_) {
    first_in_box_ = false;
  } else {
    token = departure_ring_.front();
    departure_ring_.pop_front();
  }
  ++processed;
  // The calls of the few departures that make any end them, so that the
  // others call nothing and save no registers.
  if (transport_operators_) [[unlikely]] {
    depart_with_calls(true);
    return;
  }
  // Most steps have no rework or send-ahead value: only those draw. A
  // process the look-up shortcut misses is looked up there as well.
  const RunSheet *sheet = shortcut_run_sheet(token.process);
  if (sheet == nullptr || step_of_sheet(*sheet, token.step - 1).rework > 0) {
    depart_with_calls(false);
    return;
  }
  append(engine().loop.transfers.from_toolset, toolset);
}

void ToolsetQueue::depart_with_calls(bool transport) {
  LotToken &token = departure_box;
  if (transport) book_transport(token.lot);
  if (const std::int32_t v = step_rework(token.process, token.step - 1); v > 0)
    check_rework(token, v);
  append(engine().loop.transfers.from_toolset, toolset);
}

void ToolsetQueue::book_transport(std::int32_t lot) const {
  if (sim_time < engine().config.use_start) return;
  const LotRecord *record = engine().lots.find_record(lot);
  book_operator_work(params.operators, kOpTransport, record == nullptr ? 0 : record->unload_time,
                     lot);
}

void ToolsetQueue::check_rework(LotToken &token, std::int32_t v) {
  LotRecord &record = engine().lots.record(token.lot);
  const std::int32_t process = token.process;
  const auto tool_set_line = [&](std::int32_t saved_step) {
    return "Tool set " + std::to_string(toolset) + "; lot " + std::to_string(token.lot) +
           ";  process " + std::to_string(process) + ".proc; step " + std::to_string(saved_step) +
           " at " + std::to_string(sim_time) + ".";
  };

  if (record.rw_proc != 0) {
    // Already in a sub run sheet: it may start again from its first step.
    if (rework_rng.uniform() < v) {
      ++reworks;
      token.step = 0;
      if (debug_here()) {
        debug_stream() << "Rework in rework lot required!\n"
                       << tool_set_line(record.rw_step) << ". Rework lot with process " << process
                       << ".proc is restarted.\n"
                       << "Number of lots processed in tool set is " << processed
                       << "; number of reworks is " << reworks << '\n';
      }
    }
    return;
  }

  const std::int64_t sub_process = std::int64_t{process} * 1000 + toolset;
  const bool in_range = sub_process >= INT32_MIN && sub_process <= INT32_MAX;
  const ProcessIndex &process_index = engine().model.process_index;
  const auto loaded =
      in_range ? process_index.find(static_cast<std::int32_t>(sub_process)) : process_index.end();
  if (loaded == process_index.end() || loaded->second <= 0) {
    log_line("Rework run sheet " + std::to_string(sub_process) + ".proc not available.");
    log_line("Rework will be skipped.");
    return;
  }
  if (rework_rng.uniform() >= v) return;

  record.rw_lot = token.lot;
  record.rw_proc = process;
  record.rw_step = token.step;
  record.rw_recipe = token.recipe;
  record.rw_wafers = token.wafers;
  const std::int32_t sendahead = v - 100;
  if (v <= 100) {
    ++reworks;
  } else {
    token.wafers = sendahead;
    sendahead_wafers = saturate_to_int32(std::int64_t{sendahead_wafers} + sendahead);
  }
  token.process = static_cast<std::int32_t>(sub_process);
  token.step = 0;

  if (debug_here()) {
    std::ostream &out = debug_stream();
    if (v <= 100) {
      out << "Rework required!\n"
          << tool_set_line(record.rw_step) << ". Rework lot with process " << sub_process
          << ".proc is started.\n"
          << "Number of lots processed in tool set is " << processed << "; number of reworks is "
          << reworks << '\n';
    } else {
      out << "Send Ahead Wafers required!\n"
          << tool_set_line(record.rw_step) << ".\n"
          << "Send Ahead Lot with process " << sub_process << ".proc containing " << sendahead
          << " wafer(s) is started.\n"
          << "Number of lots processed in tool set is " << processed
          << "; number of send ahead wafers is " << sendahead_wafers << '\n';
    }
  }
}

// ---------------------------------------------------------------------------
// Lots entering the buffer

void ToolsetQueue::put_with_unknown_priority(const LotToken &token) {
  log_line("unknown priority " + std::to_string(token.prio) + " in lot no. " +
           std::to_string(token.lot) + ", set to zero");
  list_push_back(prio_lists[0], token);
  prio_lists[0].back().prio = 0;
  order_list(0);
}

void ToolsetQueue::put_into_buffer(const LotToken &token) {
  if (valid_recipe(token.recipe)) ++recipe_count[token.recipe];
  if (token.prio < 0 || token.prio >= kPrioClasses) {
    put_with_unknown_priority(token);
    return;
  }
  const auto p = static_cast<std::size_t>(token.prio);
  push_back_reusing(prio_lists[p], token);
  order_list_of(p);
}

void ToolsetQueue::admit_arrival(const LotToken &token) {
  arrival_seen = token;
  engine().lots.record(token.lot).queue_entry_time = sim_time;
  if (valid_recipe(token.recipe)) ++recipe_count[token.recipe];
  ++arrivals;
  if (token.prio < 0 || token.prio >= kPrioClasses) [[unlikely]] {
    put_with_unknown_priority(token);
    recompute_buffer_length();
    return;
  }
  // put_into_buffer() written out so that the ordering, which changes no
  // list's length, comes last and needs no registers saved for after it; the
  // node takes the token from arrival_seen, so nothing of the caller's token
  // is kept across the splice.
  const auto p = static_cast<std::size_t>(token.prio);
  PrioList &list = prio_lists[p];
  // order_list_of(p) for the list with the lot added.
  if (params.rule_active && (list.size() != 0 || ((followed_ >> p) & 0b1001u) != 0)) {
    push_back_reusing(list, arrival_seen);
    recompute_buffer_length();
    order_list_by_rule(p);
    return;
  }
  // A lot that enters an empty list no order follows (or a list without a
  // rule) has its length and the buffer's noted first, with the lot counted,
  // and its node filled before the splice: the splice is then the last step,
  // after which nothing of this record is read.
  if (params.rule_active) ordered_size_[p] = 1;
  buffer_length = static_cast<std::int32_t>(prio_lists[0].size() + prio_lists[1].size() +
                                            prio_lists[2].size() + 1);
  push_back_reusing(list, arrival_seen);
}

void ToolsetQueue::take_arrival(const LotToken &token) {
  if (!enter_arrival(token)) return;
  record_buffer_trace();
  check_buffer_stop(toolset, buffer_length);
}

bool ToolsetQueue::take_arrival_in_transfer(const LotToken &token) {
  const EngineState &state = engine();
  const StopCondition &stop = state.loop.stop_condition;
  if (state.config.p1_mode || state.plugin.dispatcher != nullptr || params.usage_trace ||
      sim_time >= state.loop.call_end || state.loop.stop_request ||
      arrival_toolset_ == state.config.buffer_limit_toolset ||
      (stop.buffer_check && arrival_toolset_ == stop.buffer_toolset) || token.prio < 0 ||
      token.prio >= kPrioClasses) {
    arrival = token;
    arrival_pending = true;
    return false;
  }
  // The minutes before this one are counted with the buffer as it was. The
  // box is read only while arrival_pending is set, which a later write sets.
  account_occupancy(sim_time - 1);
  arrival_pending = false;
  // Neither a usage trace nor a watched buffer gets here: the lot only enters.
  enter_arrival(token);
  return true;
}

void ToolsetQueue::take_handbacks() {
  const std::uint64_t ready = handbacks_pending & in_service_mask();
  handbacks_pending &= ~ready;
  for_each_bit(ready, [this](std::int32_t m) {
    const LotToken box = handback_box[m];
    if (box.lot == 0 || box == handback_seen[m]) return;
    handback_seen[m] = box;
    if (box.lot > 0) {
      if (box.prio == 1)
        log_line("prio1 lot no " + std::to_string(box.lot) + " returned to buffer!");
      put_into_buffer(box);
    } else {
      PrioList &members = batch_list[m];
      const std::size_t size = members.size();
      while (!members.empty()) {
        const LotToken member = members.front();
        list_release_front(members);
        if (member.prio == 1) {
          log_line("\nprio1 lot no " + std::to_string(member.lot) + " from batch " +
                   std::to_string(box.lot) + " in machine " + std::to_string(toolset) +
                   " returned to buffer at " + std::to_string(sim_time) + " ! ");
          log_line("Size was " + std::to_string(size));
        }
        put_into_buffer(member);
      }
    }
    buffer_changed();
  });
}

// ---------------------------------------------------------------------------
// Ordering the lists

double ToolsetQueue::rule_key(const LotToken &token, LotRecord &r) const {
  // The smallest key goes first. Under the two process time rules the call also stores the
  // recipe's time in the lot's record, so it is more than a plain reading.
  double key = 0.0;
  switch (ordering) {
    case DispatchRule::kCriticalRatio:
      key = ratio_at(critical_ratio_parts(token, r), sim_time);
      break;
    case DispatchRule::kShortestProcessTime:
      // A lot with a recipe out of range gets time 0 and so sorts to the front.
      r.proc_time = valid_recipe(token.recipe) ? params.recipe_time[token.recipe] : 0;
      key = r.proc_time;
      break;
    case DispatchRule::kOperationDueDate:
      // Start time plus the flow factor times the raw time up to this step: a start at 1000, a
      // factor of 2 and 300 minutes give 1600.
      key = static_cast<float>(static_cast<float>(token.start_time) +
                               r.flow_factor *
                                   static_cast<float>(cumulative_time(token.process, token.step)));
      break;
    case DispatchRule::kEarliestDueDate:
      key = r.due;
      break;
    case DispatchRule::kWeightedShortestProcessTime:
      r.proc_time = valid_recipe(token.recipe) ? params.recipe_time[token.recipe] : 0;
      // 60 minutes at weight 3 give 20 and go before 30 minutes at weight 1. A weight of 0 gives
      // infinity, or no number if the time is 0 too; both end up last.
      key = static_cast<float>(static_cast<float>(r.proc_time) / static_cast<float>(r.weight));
      break;
    // The key stays 0 for every lot, and stable ordering then keeps them as they arrived.
    case DispatchRule::kFifo:
      break;
  }
  // A key that is no number sorts last, so that the order stays well defined.
  if (std::isnan(key)) key = std::numeric_limits<double>::infinity();
  return key;
}

bool ToolsetQueue::ordered_lot_by_lot() const {
  // A critical ratio changes with the minute; a dispatcher plug-in may reorder
  // any list or change any lot it keeps.
  return ordering != DispatchRule::kCriticalRatio && engine().plugin.dispatcher == nullptr;
}

// At most one of this and ordered_lot_by_lot() holds. With a dispatcher plug-in neither does, and
// the list is sorted whole at each arrival.
bool ToolsetQueue::ratio_lot_by_lot() const {
  return ordering == DispatchRule::kCriticalRatio && engine().plugin.dispatcher == nullptr;
}

void ToolsetQueue::settle_lists() {
  // Only lists under the critical ratio are ever kept by a RatioOrder.
  if (ordering != DispatchRule::kCriticalRatio) return;
  for (std::size_t prio = 0; prio < kPrioClasses; ++prio)
    if (ratio_followed(prio)) ratio_order[prio].settle(prio_lists[prio], prio_lists[prio].end());
}

void ToolsetQueue::forget_followed_node(std::size_t prio, PrioList::iterator node) {
  if (list_followed(prio)) list_order[prio].forget(prio_lists[prio], node);
  if (ordering == DispatchRule::kCriticalRatio && ratio_followed(prio))
    ratio_order[prio].forget(prio_lists[prio], node);
}

// A list whose keys stay while its lots wait stands, but for its last lot, in
// the order of its last ordering, so a stable sort would leave its lots where
// they are and put the lot just added after the last lot of a key not above
// its own: found walking back from the end, which for a short list costs far
// less than sorting it. A waiting rule reorders by the minute as well, so this
// serves it only while no lot of the list is past the waiting limit (none was
// at the last ordering either then). False: the list must be sorted whole.
bool ToolsetQueue::insert_last_in_order(PrioList &list, bool waiting_rule) {
  if (list.size() >= kFollowFrom) return false;
  LotIndex &lots = engine().lots;
  if (waiting_rule) {
    // The same test as a wait above the limit, in 64 bits so that the subtraction cannot overflow.
    const std::int64_t waited_before = std::int64_t{sim_time} - engine().config.sptf_wait;
    for (const LotToken &token : list)
      if (lots.record(token.lot).queue_entry_time < waited_before) return false;
  }
  const PrioList::iterator added = std::prev(list.end());
  const double key = rule_key(*added, lots.record(added->lot));
  PrioList::iterator place = added;
  while (place != list.begin()) {
    // Walks back over keys above the new one and stops at the first that is not. With keys 3, 5,
    // 5, 9 and a new 5 it passes the 9 and stops behind the second 5, so equal keys keep their
    // order of arrival.
    const PrioList::iterator before = std::prev(place);
    if (rule_key(*before, lots.record(before->lot)) <= key) break;
    place = before;
  }
  if (place != added) list.splice(place, list, added);
  return true;
}

void ToolsetQueue::order_list_by_rule(std::size_t p) {
  // Most orderings put a lot added to a short list in its place under a rule
  // whose keys stay (see insert_last_in_order()): tried first, with little
  // to set up, before the other cases. Lots leave a list without disturbing
  // its order; one more lot than at its last ordering is the lot just added,
  // more are lots put in by hand.
  PrioList &list = prio_lists[p];
  const std::size_t size = list.size();
  if (size >= 2 && size < kFollowFrom && size <= std::size_t{ordered_size_[p]} + 1 &&
      ordered_lot_by_lot() && !(list_followed(p) && list_order[p].follows(list))) {
    ordered_size_[p] = static_cast<std::uint32_t>(size);
    const bool waiting_rule = ordering == DispatchRule::kShortestProcessTime ||
                              ordering == DispatchRule::kWeightedShortestProcessTime;
    if (insert_last_in_order(list, waiting_rule)) return;
  }
  sort_list(p);
}

void ToolsetQueue::sort_list(std::size_t p) {
  PrioList &list = prio_lists[p];
  ordered_size_[p] = static_cast<std::uint32_t>(list.size());
  ListOrder &order = list_order[p];
  RatioOrder &ratio = ratio_order[p];
  const bool ratio_by_lot = ratio_lot_by_lot();
  if (ratio_by_lot && ratio_followed(p) && ratio.follows(list)) {
    const LotToken &token = list.back();
    if (ratio.insert(list, critical_ratio_parts(token, engine().lots.record(token.lot)), sim_time))
      return;
  }
  // Sorted whole from here: the order kept so far must stand in the list,
  // ahead of the lot just added.
  if (ordering == DispatchRule::kCriticalRatio && ratio_followed(p)) {
    ratio.settle(list, ratio.follows(list) ? std::prev(list.end()) : list.end());
    ratio.clear();
    set_followed(p + 3, false);
  }
  const bool followed = list_followed(p);
  if (list.size() < 2) {
    if (followed) order.clear();
    set_followed(p, false);
    return;
  }
  const bool waiting_rule = ordering == DispatchRule::kShortestProcessTime ||
                            ordering == DispatchRule::kWeightedShortestProcessTime;
  const std::int32_t sptf_wait = engine().config.sptf_wait;
  const bool lot_by_lot = ordered_lot_by_lot();
  const bool follows = followed && order.follows(list);
  if (lot_by_lot && follows) {
    LotToken &token = list.back();
    LotRecord &r = engine().lots.record(token.lot);
    const double key = rule_key(token, r);
    const bool waited = waiting_rule && sim_time - r.queue_entry_time > sptf_wait;
    order.insert(list, key, waited, r.queue_entry_time, waiting_rule,
                 std::int64_t{sim_time} - sptf_wait);
    return;
  }

  std::vector<SortEntry> &sort_entries = engine().fab.queue_scratch.sort_entries;
  sort_entries.clear();
  for (auto it = list.begin(); it != list.end(); ++it) {
    LotRecord &r = engine().lots.record(it->lot);
    const bool waited = waiting_rule && sim_time - r.queue_entry_time > sptf_wait;
    sort_entries.push_back({rule_key(*it, r), it, waited});
  }
  // Stable: lots of equal keys keep the list's order. A short list, nearly in
  // order from its last ordering, is sorted by insertion without the merge
  // sort's buffer.
  const auto by_key = [](const SortEntry &a, const SortEntry &b) { return a.key < b.key; };
  if (sort_entries.size() < kFollowFrom) {
    for (auto it = sort_entries.begin() + 1; it < sort_entries.end(); ++it) {
      if (!by_key(*it, *(it - 1))) continue;
      const SortEntry moved = *it;
      auto hole = it;
      for (; hole != sort_entries.begin() && by_key(moved, *(hole - 1)); --hole)
        *hole = *(hole - 1);
      *hole = moved;
    }
  } else {
    std::stable_sort(sort_entries.begin(), sort_entries.end(), by_key);
  }
  // The list takes the sorted order with the lots that have waited too long
  // (waiting rules only) first, each part in its sorted order. Only the nodes
  // out of place move: the list before `place` holds the entries taken so
  // far, so a node already standing there stays, and a list that was in
  // order but for its last lot needs a single splice.
  auto place = list.begin();
  const auto take = [&list, &place](const SortEntry &e) {
    if (e.node == place) {
      ++place;
    } else {
      list.splice(place, list, e.node);
    }
  };
  if (waiting_rule)
    for (const SortEntry &e : sort_entries)
      if (e.waited) take(e);
  for (const SortEntry &e : sort_entries)
    if (!e.waited) take(e);
  // Short lists are sorted whole faster than followed lot by lot.
  if (ratio_by_lot && list.size() >= kFollowFrom) {
    std::vector<RatioParts> &parts = engine().fab.queue_scratch.ratio_parts;
    parts.clear();
    for (const LotToken &token : list)
      parts.push_back(critical_ratio_parts(token, engine().lots.record(token.lot)));
    set_followed(p + 3, ratio.rebuild(list, parts, sim_time));
  }
  if (!lot_by_lot || list.size() < kFollowFrom) {
    if (followed) order.clear();
    set_followed(p, false);
    return;
  }
  // Hand the ordered list to its ListOrder, node by node in list order.
  QueueScratch &scratch = engine().fab.queue_scratch;
  scratch.keys.clear();
  scratch.waited.clear();
  scratch.entry_times.clear();
  std::unordered_map<const LotToken *, const SortEntry *> &by_node = scratch.by_node;
  by_node.clear();
  for (const SortEntry &e : sort_entries) by_node.emplace(&*e.node, &e);
  for (const LotToken &token : list) {
    const SortEntry &e = *by_node.at(&token);
    scratch.keys.push_back(e.key);
    scratch.waited.push_back(e.waited);
    if (waiting_rule)
      scratch.entry_times.push_back(engine().lots.record(token.lot).queue_entry_time);
  }
  order.rebuild(list, scratch.keys, scratch.waited, scratch.entry_times);
  set_followed(p, true);
}

// ---------------------------------------------------------------------------
// Buffer bookkeeping

void ToolsetQueue::recompute_buffer_length() {
  // Counts only lots waiting in the three lists, not those in boxes, batches or departures.
  buffer_length =
      static_cast<std::int32_t>(prio_lists[0].size() + prio_lists[1].size() + prio_lists[2].size());
}

void ToolsetQueue::record_buffer_trace() const {
  if (params.usage_trace) engine().stats.buffer_trace.push_back({sim_time, toolset, buffer_length});
}

// The length has to be recomputed first, since the trace and the stop check both use it.
void ToolsetQueue::buffer_changed() {
  recompute_buffer_length();
  record_buffer_trace();
  check_buffer_stop(toolset, buffer_length);
}

void ToolsetQueue::update_usage_trace() {
  std::int32_t in_use = 0;
  std::int32_t down_count = 0;
  for (std::int32_t m = 0; m < params.machines; ++m) {
    in_use += (!free[m] && !down[m]) ? 1 : 0;
    down_count += down[m] ? 1 : 0;
  }
  // The available count is compared only when the number in use has changed. With 5 machines, 1
  // down and 3 of the others occupied, 3 are in use and 4 available.
  if (in_use == trace_in_use) return;
  write_in_use_trace(sim_time, toolset, in_use);
  trace_in_use = in_use;
  const std::int32_t available = params.machines - down_count;
  if (available != trace_available) {
    write_available_trace(sim_time, toolset, available);
    trace_available = available;
  }
}

// ---------------------------------------------------------------------------
// Dispatching

void ToolsetQueue::dispatch() {
  std::int32_t first_machine = lowest_free_machine();
  if (first_machine < 0) {
    if (engine().config.p1_mode && !prio_lists[1].empty()) request_interruption();
    return;
  }
  if (lists_empty()) return;
  if (params.customer_rule) {
    if (!consult_dispatcher()) return;
    // The plug-in runs code of its own: the machines are read again after it.
    first_machine = lowest_free_machine();
  }
  if (params.batching) {
    batch_dispatch();
  } else if (params.setup_aware && (params.stepper || params.implanter)) {
    setup_dispatch();
  } else {
    plain_dispatch(first_machine);
  }
}

// Asks the plug-in about each list that holds lots and returns whether dispatching may go on.
// Answer 0 holds, 1 goes on, 2 prints the list and 3 prints the plug-in's message; without a
// plug-in dispatching goes on.
bool ToolsetQueue::consult_dispatcher() {
  hold = false;
  DispatcherIf *const dispatcher = engine().plugin.dispatcher;
  if (dispatcher == nullptr) return true;
  // The plug-in may read the whole lists.
  settle_lists();
  for (const int prio : kServiceOrder) {
    PrioList &list = prio_lists[static_cast<std::size_t>(prio)];
    if (list.empty()) continue;
    int toolset_arg = toolset;
    int time = sim_time;
    int type = params.dispatch_type;
    int prio_arg = prio;
    int result = -1;
    try {
      result = dispatcher->Dispatch(toolset_arg, time, type, prio_arg, list, engine().lots.lot_map);
    } catch (...) {
      // An exception counts as answer -1, which ends the consultation but not the simulation.
      result = -1;
    }
    if (result == 0) {
      // One hold is enough: later lists are still asked, but no answer of theirs clears it.
      hold = true;
    } else if (result == 2) {
      if (!engine().config.no_out) print_list(prio);
    } else if (result == 3) {
      if (!engine().config.no_out) {
        const char *text = nullptr;
        try {
          text = dispatcher->MessageText();
        } catch (...) {
          text = nullptr;
        }
        if (text != nullptr) console_log() << text;
      }
    } else if (result != 1) {
      // An answer outside the contract ends the consultation.
      if (prio != 1) {
        if (result == -1) {
          if (params.usage_trace) update_usage_trace();
        } else if (prio == 0) {
          log_line("error");
        }
      }
      break;
    }
  }
  return !hold;
}

void ToolsetQueue::print_list(int prio) {
  const PrioList &list = prio_lists[static_cast<std::size_t>(prio)];
  const LotMap &lot_map = engine().lots.lot_map;
  const auto attribute = [&lot_map](std::int32_t lot) {
    // Looked up with find(), so printing adds no record for an unknown lot; its attribute shows as
    // 0.
    const auto it = lot_map.find(lot);
    return it == lot_map.end() ? 0 : it->second.attribute;
  };
  log_line();
  log_line("Printout of prio " + std::to_string(prio) + " list at " + std::to_string(sim_time) +
           ".");
  for (const LotToken &token : list)
    log_line(std::to_string(token.lot) + "   " + std::to_string(attribute(token.lot)));
  if (!list.empty()) {
    const LotToken &first = list.front();
    const auto it = lot_map.find(first.lot);
    const std::int32_t waited = sim_time - (it == lot_map.end() ? 0 : it->second.queue_entry_time);
    log_line("Lot " + std::to_string(first.lot) + " with attribute " +
             std::to_string(attribute(first.lot)) + " and waiting time " + std::to_string(waited) +
             " is ready for process in toolset " + std::to_string(toolset) + ".");
  }
  log_line();
}

void ToolsetQueue::remove_node(std::size_t p, PrioList::iterator node) {
  forget_node(p, node);
  list_release(prio_lists[p], node);
}

bool ToolsetQueue::take_highest(LotToken &token) {
  std::size_t p = 0;
  PrioList::iterator first;
  if (!highest_first(p, first)) return false;
  token = *first;
  remove_node(p, first);
  return true;
}

void ToolsetQueue::send_to_machine(const LotToken &token, std::int32_t machine) {
  dispatch_box[machine] = token;
  sent_to_machine(machine);
}

void ToolsetQueue::sent_to_machine(std::int32_t machine) {
  append(engine().loop.transfers.dispatch, MachineSlotRef{toolset, machine});
  if (params.usage_trace) update_usage_trace();
}

void ToolsetQueue::trace_dispatch() {
  update_usage_trace();
  record_buffer_trace();
}

void ToolsetQueue::dispatch_single(const LotToken &token, std::int32_t machine) {
  dispatch_box[machine] = token;
  dispatched_single(machine);
}

void ToolsetQueue::dispatched_single(std::int32_t machine) {
  // sent_to_machine() and buffer_changed() written out, with their usage trace
  // points apart (the trace files keep their order): nearly every lot passes here.
  const LotToken &token = dispatch_box[machine];
  append_inline(engine().loop.transfers.dispatch, MachineSlotRef{toolset, machine});
  if (valid_recipe(token.recipe)) [[likely]]
    --recipe_count[token.recipe];
  recompute_buffer_length();
  if (params.usage_trace) trace_dispatch();
  // Asked only for the watched tool set: the check does nothing for the others.
  const StopCondition &stop = engine().loop.stop_condition;
  if (stop.buffer_check && toolset == stop.buffer_toolset)
    check_buffer_stop(toolset, buffer_length);
  const LotRecord *record = engine().lots.find_record(token.lot);
  wait_sum += sim_time - (record == nullptr ? 0 : record->queue_entry_time);
}

bool ToolsetQueue::dispatch_highest(std::int32_t machine) {
  // take_highest() with the token written straight into the box.
  std::size_t p = 0;
  PrioList::iterator first;
  if (!highest_first(p, first)) return false;
  dispatch_box[machine] = *first;
  remove_node(p, first);
  dispatched_single(machine);
  return true;
}

void ToolsetQueue::plain_dispatch(std::int32_t first_machine) {
  if (!dispatch_highest(first_machine)) return;
  // Most dispatches empty the buffer; a customer rule is asked all the same.
  if (buffer_length == 0 && !params.customer_rule) return;
  if (!two_machines_available() || first_machine == params.machines - 1) return;
  if (params.customer_rule && !consult_dispatcher()) return;
  const std::int32_t second_machine = lowest_free_machine(first_machine + 1);
  if (second_machine < 0) return;
  dispatch_highest(second_machine);
}

void ToolsetQueue::setup_dispatch() {
  // The choice reads the lists beyond their first lots.
  settle_lists();
  PrioList *chosen = nullptr;
  for (const int prio : kServiceOrder)
    if (!prio_lists[static_cast<std::size_t>(prio)].empty()) {
      chosen = &prio_lists[static_cast<std::size_t>(prio)];
      break;
    }
  if (chosen == nullptr) return;
  PrioList &list = *chosen;
  const auto prio = static_cast<std::size_t>(chosen - prio_lists.data());
  const MachineGroup &group = *engine().fab.group_table[static_cast<std::size_t>(toolset)];
  const bool choice = two_machines_available();

  if (list.size() == 1) {
    // A single waiting lot picks the machine that suits it.
    const LotToken token = list.front();
    remove_node(prio, list.begin());
    std::int32_t machine = -1;
    const auto first_free = [&](auto suits) {
      for (std::int32_t m = 0; m < params.machines; ++m)
        if (free[m] && suits(m)) return m;
      return std::int32_t{-1};
    };
    if (choice && params.stepper) {
      const std::int32_t product = lot_product(token.lot);
      machine = first_free([&](std::int32_t m) {
        return group.slots[m].last_step == token.step && group.slots[m].last_product == product;
      });
      if (machine < 0)
        machine = first_free([&](std::int32_t m) {
          return group.slots[m].last_product == product && group.slots[m].last_step != token.step;
        });
    } else if (choice && params.implanter) {
      machine = first_free([&](std::int32_t m) {
        return recipe_group(group.slots[m].last_recipe) == recipe_group(token.recipe);
      });
    }
    if (machine < 0) machine = lowest_free_machine();
    dispatch_single(token, machine);
    return;
  }

  // Several waiting lots: the lowest free machine picks the lot that suits it.
  const std::int32_t machine = lowest_free_machine();
  const auto first_token = [&](auto suits) {
    for (auto it = list.begin(); it != list.end(); ++it)
      if (suits(*it)) return it;
    return list.end();
  };
  auto pick = list.end();
  if (params.stepper) {
    const std::int32_t step = group.slots[machine].last_step;
    const std::int32_t product = group.slots[machine].last_product;
    pick = first_token(
        [&](const LotToken &t) { return t.step == step && lot_product(t.lot) == product; });
    if (pick == list.end())
      pick = first_token(
          [&](const LotToken &t) { return lot_product(t.lot) == product && t.step != step; });
  } else {
    const std::int32_t group_of_machine = recipe_group(group.slots[machine].last_recipe);
    pick =
        first_token([&](const LotToken &t) { return recipe_group(t.recipe) == group_of_machine; });
  }
  if (pick == list.end()) pick = list.begin();
  const LotToken token = *pick;
  remove_node(prio, pick);
  dispatch_single(token, machine);
}

// Moves lots of one recipe from the given lists, in their order, into the machine's batch list. It
// returns their number and sets `wafers` to their total. A lot that would exceed the wafer limit
// is skipped, and a smaller one behind it can still fit.
std::int32_t ToolsetQueue::collect_batch(std::int32_t recipe, std::int32_t machine,
                                         std::initializer_list<int> lists, std::int32_t &wafers) {
  PrioList &batch = batch_list[machine];
  std::int32_t lots = 0;
  wafers = 0;
  // Under wafer batching both limits must be reached before the batch is full. With max_lots 4,
  // max_wafers 100 and lots of 20 wafers, 4 lots make 80, so a fifth still joins.
  const auto full = [&] {
    return lots >= params.max_lots && (!params.wafer_batching || wafers >= params.max_wafers);
  };
  for (const int prio : lists) {
    PrioList &list = prio_lists[static_cast<std::size_t>(prio)];
    for (auto it = list.begin(); it != list.end() && !full();) {
      // Fetched before the splice, after which the iterator belongs to the batch list and would
      // lead the loop there.
      const auto next = std::next(it);
      const std::int64_t with_it = std::int64_t{wafers} + it->wafers;
      if (it->recipe == recipe && (!params.wafer_batching || with_it <= params.max_wafers)) {
        wafers = saturate_to_int32(with_it);
        ++lots;
        const LotRecord *record = engine().lots.find_record(it->lot);
        wait_sum += sim_time - (record == nullptr ? 0 : record->queue_entry_time);
        forget_node(static_cast<std::size_t>(prio), it);
        // The nodes themselves move, and they stay in batch_list until take_return() or
        // take_handbacks() picks them up.
        batch.splice(batch.end(), list, it);
      }
      it = next;
    }
    if (full()) break;
  }
  if (lots > 0) {
    if (valid_recipe(recipe)) recipe_count[recipe] -= lots;
    buffer_changed();
  }
  return lots;
}

void ToolsetQueue::dispatch_batch(std::int32_t recipe, std::int32_t machine,
                                  std::initializer_list<int> lists, std::int32_t prio) {
  std::int32_t wafers = 0;
  const std::int32_t lots = collect_batch(recipe, machine, lists, wafers);
  if (lots == 0) return;
  // A negative lot number marks a batch for the return and handback code. Machine 2 with 5 lots
  // gives -205 and machine 0 with 3 lots gives -3; it is never 0, the mark of an empty box,
  // because empty batches return above.
  const LotToken batch{sim_time, 0, -(100 * machine + lots), lots, 0, recipe, prio, wafers};
  send_to_machine(batch, machine);
}

void ToolsetQueue::batch_dispatch() {
  // Batches are formed from the lists in their order.
  settle_lists();
  const std::int32_t machine = lowest_free_machine();
  if (!prio_lists[1].empty()) {
    const std::int32_t recipe = prio_lists[1].front().recipe;
    // The count covers all three lists, so 1 means that the priority lot is the only one of its
    // recipe. It then goes as a single lot without waiting for min_lots.
    const std::int32_t waiting = valid_recipe(recipe) ? recipe_count[recipe] : 0;
    if (waiting == 1) {
      LotToken token;
      take_highest(token);
      dispatch_single(token, machine);
    } else if (waiting < 1) {
      log_line("\nError during batch processing in machine " + std::to_string(toolset));
    } else {
      // Lots of lists 2 and 0 with the same recipe fill up the batch, which travels with priority
      // 1 as a whole.
      dispatch_batch(recipe, machine, {1, 2, 0}, 1);
    }
    return;
  }
  if (prio_lists[2].empty() && prio_lists[0].empty()) return;

  std::int32_t need = params.min_lots;
  std::int32_t recipe = -1;
  bool overridden = false;
  if (params.batch_wait_active) {
    // A lot that has waited too long forms a batch however small.
    for (const int prio : {2, 0}) {
      for (const LotToken &token : prio_lists[static_cast<std::size_t>(prio)]) {
        const LotRecord *record = engine().lots.find_record(token.lot);
        const std::int32_t entered = record == nullptr ? 0 : record->queue_entry_time;
        // The same strict limit that next_dispatch_minute() uses to work out when to wake the tool
        // set.
        if (sim_time - entered > engine().config.batch_wait) {
          recipe = token.recipe;
          // The overdue lot alone is enough to start, but dispatch_batch() still adds other
          // waiting lots of its recipe up to the limits.
          need = 1;
          overridden = true;
          break;
        }
      }
      if (overridden) break;
    }
  }
  if (!overridden) {
    // On a tie the lowest recipe number wins: counts 0, 4, 6, 6 with min_lots 4 choose recipe 2.
    // If no count reaches min_lots, recipe stays -1 and the check below ends the attempt.
    const auto largest = std::max_element(recipe_count.begin(), recipe_count.end());
    if (*largest >= params.min_lots)
      recipe = static_cast<std::int32_t>(largest - recipe_count.begin());
  }
  if (!valid_recipe(recipe) || recipe_count[recipe] < need) return;
  dispatch_batch(recipe, machine, {2, 0}, 0);
}

void ToolsetQueue::request_interruption() {
  // A random number is drawn only when there is a choice, so a tool set with one machine leaves
  // its generator untouched.
  const std::int32_t machine = params.machines == 1 ? 0 : machine_rng.uniform();
  // Only the drawn machine is considered. If it may not be interrupted no other is tried, and the
  // next even minute draws again if the lot still waits and no machine is free.
  if (machine < 0 || machine >= params.machines || !interruptible[machine]) return;
  interrupt_request[machine] = true;
  engine().loop.transfers.interrupt.push_back({toolset, machine});
}

}  // namespace tavrin
