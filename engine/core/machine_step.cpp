// One minute of one machine: the state machine of setup, delays, processing,
// maintenance, breakdowns, manual downtime and interruption.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <string>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/machine_group.h"
#include "core/operator_model.h"
#include "core/transfer_lists.h"
#include "frame/engine_state.h"
#include "frame/numeric.h"
#include "frame/reporting.h"

namespace tavrin {

namespace ms = machine_state;

namespace {

// A wake of kNever means no step is scheduled by time. finish() also uses it to mark a machine
// filed for settlement, and settle_idle returns it when it settled nothing.
constexpr std::int32_t kNever = INT32_MAX;

// a + b, saturated: saturate_to_int32(std::int64_t{a} + b) with one check of
// the overflow, where that took two comparisons of the wide sum.
std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
  std::int32_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) [[unlikely]]
    return b > 0 ? INT32_MAX : INT32_MIN;
  return sum;
}

// The minute `minutes` after `start`, saturated.
std::int32_t minute_after(std::int32_t start, std::int32_t minutes) {
  return saturating_add(start, minutes);
}

// note_machine_slot(), inline for certain: the compiler made a call of it in
// the idle step's take of a lot, for every lot.
[[gnu::always_inline]] inline void note_slot(std::vector<MachineSlotRef> &list,
                                             MachineSlotRef slot) {
  if (list.size() != list.capacity()) [[likely]] {
    list.push_back(slot);
  } else {
    append_growing(list, slot);
  }
}

}  // namespace

// A flag reaches the tool set through the transfer, which copies every noted
// flag, so the tool set's copy is the flag as it stood at the minute's start.
// A flag that changes is noted without looking at that copy: a first change
// in the minute differs from it, and a later one was noted by the first (the
// copy of a flag noted twice is the same). Inline in the steps: as calls,
// each cost more than the check it makes.
[[gnu::always_inline]] inline void MachineGroup::publish_idle(std::int32_t m, bool value) {
  if (slots[m].idle_flag == value) return;
  slots[m].idle_flag = value;
  note_machine_slot(engine().loop.transfers.idle, {toolset, m});
}

[[gnu::always_inline]] inline void MachineGroup::publish_down(std::int32_t m, bool value) {
  if (slots[m].down_flag == value) return;
  slots[m].down_flag = value;
  note_machine_slot(engine().loop.transfers.down, {toolset, m});
}

void MachineGroup::book(std::int32_t m, int activity, std::int32_t base) {
  if ((booked_ >> activity) & 1u)
    book_operator_work(params.operators, activity, base, slots[m].work.lot);
}

void MachineGroup::step_machines() {
  // With -p1 the last step left next_wake_ at the minute after it at most,
  // and a group is looked at once a minute at most: the wake is due then.
  if (sim_time < next_wake_) {
    if (inputs_pending != 0) take_new_input();
    return;
  }
  const bool every_minute = engine().config.p1_mode;
  // Which machines are due is found first, without branches, then only those
  // are stepped: most minutes of a group concern one machine of several. A
  // machine with new input is stepped whatever its wake. The earliest wake is
  // taken after the steps, from all wakes: the loop then keeps nothing but
  // its bits across the steps.
  const std::uint64_t in_service = in_service_;
  std::uint64_t &visits = engine().loop.counts.machine_visits;
  // A loop for each mode: the steps then do not ask for -p1 one by one.
  const auto step_due = [this, &visits](std::uint64_t due, auto with_requests) {
    for (std::uint64_t bits = due; bits != 0; bits &= bits - 1) {
      ++visits;
      step_one<decltype(with_requests)::value>(static_cast<std::int32_t>(std::countr_zero(bits)));
    }
  };
  if (every_minute) {
    step_due(in_service, std::true_type{});
    // Interruptions come any minute: the group works in the next one, which
    // next_work_minute() then tells without asking for -p1.
    next_wake_ = std::min(earliest_wake(machines_), sim_time + 1);
  } else if (machines_ <= 4) [[likely]] {
    // The first four lanes are all there is (the others hold kNever): both
    // looks at the wakes are made without the count or a loop.
    step_due((machines_due(4, sim_time) | inputs_pending) & in_service, std::false_type{});
    next_wake_ = earliest_wake(4);
  } else {
    step_due((machines_due(machines_, sim_time) | inputs_pending) & in_service, std::false_type{});
    next_wake_ = earliest_wake(machines_);
  }
}

// SSE2: four lanes at a time. The lanes past the last machine hold kNever
// (refresh_parameter_copies), so they are neither due nor earlier than any
// wake; the first four are read even without machines.
#if defined(__SSE2__)
namespace {

__m128i wake_lanes(const std::int32_t *wakes) {
  return _mm_load_si128(reinterpret_cast<const __m128i *>(wakes));
}

// The wakes of the low and the high two lanes in doubles, which hold every
// wake exactly and have a minimum instruction.
__m128d low_lanes(__m128i lanes) {
  return _mm_cvtepi32_pd(lanes);
}
__m128d high_lanes(__m128i lanes) {
  return _mm_cvtepi32_pd(_mm_shuffle_epi32(lanes, _MM_SHUFFLE(3, 2, 3, 2)));
}

}  // namespace
#endif

std::uint64_t MachineGroup::machines_due(std::int32_t machines, std::int32_t now) const {
#if defined(__SSE2__)
  const __m128i now4 = _mm_set1_epi32(now);
  const auto lanes_due = [now4](const std::int32_t *wakes) {
    const __m128i later = _mm_cmpgt_epi32(wake_lanes(wakes), now4);
    return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(later))) ^
                         0xFu};
  };
  // The first four lanes are read whatever the count, as by earliest_wake():
  // most groups have no more, and their look then makes no loop.
  std::uint64_t due = lanes_due(&wake_[0]);
  for (std::int32_t m = 4; m < machines; m += 4) due |= lanes_due(&wake_[m]) << m;
  return due;
#else
  std::uint64_t due = 0;
  for (std::int32_t m = 0; m < machines; ++m) due |= std::uint64_t{wake_[m] <= now} << m;
  return due;
#endif
}

std::int32_t MachineGroup::earliest_wake(std::int32_t machines) const {
#if defined(__SSE2__)
  const __m128i first = wake_lanes(&wake_[0]);
  __m128d low = low_lanes(first);
  __m128d high = high_lanes(first);
  for (std::int32_t m = 4; m < machines; m += 4) {
    const __m128i lanes = wake_lanes(&wake_[m]);
    low = _mm_min_pd(low, low_lanes(lanes));
    high = _mm_min_pd(high, high_lanes(lanes));
  }
  const __m128d pairs = _mm_min_pd(low, high);
  return _mm_cvttsd_si32(_mm_min_sd(pairs, _mm_unpackhi_pd(pairs, pairs)));
#else
  std::int32_t next = kNever;
  for (std::int32_t m = 0; m < machines; ++m) next = std::min(next, wake_[m]);
  return next;
#endif
}

void MachineGroup::take_new_input() {
  std::uint64_t &visits = engine().loop.counts.machine_visits;
  const std::uint64_t inputs = inputs_pending & in_service_;
  if (machines_ <= 4) {
    // The wakes lie in one line with the group's head: the earliest is taken
    // from all of them after the steps, as in step_machines().
    for (std::uint64_t bits = inputs; bits != 0; bits &= bits - 1) {
      ++visits;
      step_one<false, true>(static_cast<std::int32_t>(std::countr_zero(bits)));  // only without -p1
    }
    next_wake_ = earliest_wake(4);  // without a loop, as the other lanes hold kNever
    return;
  }
  // The machines not stepped keep their wakes, so next_wake_ stays their
  // earliest unless a stepped machine held it: only then are all wakes read,
  // from lines this minute need not read otherwise.
  const std::int32_t before = next_wake_;
  bool held = false;
  std::int32_t next = before;
  for (std::uint64_t bits = inputs; bits != 0; bits &= bits - 1) {
    const auto m = static_cast<std::int32_t>(std::countr_zero(bits));
    ++visits;
    held |= wake_[m] == before;
    step_one<false, true>(m);  // only without -p1
    next = std::min(next, wake_[m]);
  }
  next_wake_ = held ? earliest_wake(machines_) : next;
}

void MachineGroup::wake_all() {
  // The host may have changed the parameters since the last call; the
  // copies made of them hold otherwise, the maint_at included (a maintenance
  // begun refreshes its machine's), but not what a finish settled: the host
  // may have asked for downtime.
  static_assert(std::is_trivially_copyable_v<MachineParams>);
  if (std::memcmp(&copied_params_, &params, sizeof params) != 0 ||
      copied_options_ != flag_options()) {
    refresh_parameter_copies();
  } else {
    for (std::int32_t m = 0; m < machines_; ++m) {
      slots[m].settled_wake = 0;
      refresh_down_at(m);  // the host may have asked for a downtime
    }
  }
  // The lanes past the last machine stay at kNever (machines_due).
  for (std::int32_t m = 0; m < machines_; ++m) wake_[m] = std::min(wake_[m], sim_time);
  next_wake_ = std::min(next_wake_, sim_time);
}

void MachineGroup::clear_recent_busy() {
  // A call's start reads these slots' first lines anyway (refresh_maint_at),
  // so a finish need not note its machine elsewhere.
  for (std::int32_t m = 0; m < recent_reach_; ++m) slots[m].recent_busy = 0;
  recent_reach_ = machines_;
}

void MachineGroup::step_machine(std::int32_t m) {
  if (engine().config.p1_mode) {
    step_one<true>(m);
  } else {
    step_one<false>(m);
  }
}

// Inlined into the group's loops over its due machines: a call of its own
// saved and restored six registers for every machine step. kRequests: the
// run has -p1 (interruption requests come any minute).
template <bool kRequests, bool kInput>
[[gnu::always_inline]] inline void MachineGroup::step_one(std::int32_t m) {
  // Only machines below the count are stepped, and every one of them was
  // marked present with its breakdown times (set_up, draw_breakdown_times):
  // none to skip.
  MachineSlot &slot = slots[m];
  bool new_request = false;
  if (kRequests) {
    const bool request = interrupt_request[m];
    new_request = request && !slot.request_seen;
    slot.request_seen = request;
  }
  if (kInput && slot.state == ms::kIdle) [[likely]] {
    step_idle<true>(m);
    return;
  }
  // Most machines due by their wake end a setup or a processing: their
  // states are asked for first, in one comparison.
  if (!kInput && !kRequests &&
      static_cast<std::uint32_t>(slot.state - ms::kSetup) <= ms::kPostDelay - ms::kSetup)
      [[likely]] {
    step_working(m);
    return;
  }
  switch (slot.state) {
    case ms::kIdle:
      step_idle<false>(m);
      break;
    case ms::kMaintenance1:
    case ms::kMaintenance2:
    case ms::kManualDown:
    case ms::kBreakdown:
      step_down(m);
      break;
    case ms::kSetup:
    case ms::kPreDelay:
    case ms::kProcessing:
    case ms::kPostDelay:
      if (new_request && slot.work.prio != 1) {
        slot.state = ms::kInterrupted;
        wake_[m] = sim_time + 1;
      } else {
        step_working(m);
      }
      break;
    case ms::kInterrupted:
      interrupt(m);
      break;
    default:
      // Finished: idle in the next minute, the idle work in the one after it.
      // A machine not looked at in between does both at once (nothing reads
      // the state in between).
      slot.state = ms::kIdle;
      if (sim_time - slot.state_start >= 2) {
        step_idle<false>(m);
      } else {
        wake_[m] = sim_time + 1;
      }
      break;
  }
}

// Inline: a call of its own, at every start of a lot's setup or processing,
// cost about as much as its three stores.
[[gnu::always_inline]] inline void MachineGroup::enter_timed_state(std::int32_t m,
                                                                   std::int32_t state,
                                                                   std::int32_t minutes) {
  MachineSlot &slot = slots[m];
  slot.state = state;
  slot.state_start = sim_time;
  wake_[m] = minute_after(sim_time, std::max(minutes, 1));
}

template <bool kInput>
void MachineGroup::step_idle(std::int32_t m) {
  // Most idle steps take a new lot, or find nothing to do, without the checks
  // and calls of the rarer cases: those are decided before anything is
  // changed and left to step_idle_full(), so that this step makes no call but
  // a tail call (the full step's calls saved and restored six registers for
  // every machine).
  MachineSlot &slot = slots[m];
  std::vector<MachineSlotRef> &idle = engine().loop.transfers.idle;
  if ((sim_time >= slot.settled_wake && down_may_be_due(m)) || slot.down_flag ||
      idle.size() == idle.capacity()) [[unlikely]] {
    step_idle_full(m);
    return;
  }
  const std::uint64_t bit = std::uint64_t{1} << m;
  if (kInput || (inputs_pending & bit) != 0) {
    const LotToken &box = slot.input_box;
    if (box.lot == 0 || box.lot == slot.work.lot || engine().config.p1_mode) [[unlikely]] {
      step_idle_full(m);
      return;
    }
    inputs_pending &= ~bit;
    slot.work = box;
    slot.idle_flag = false;
    note_slot(idle, {toolset, m});
    slot.process_start = sim_time;
    if (has(kPlainStart)) {
      slot.duration = short_duration(slot.work);
      enter_timed_state(m, ms::kProcessing, slot.duration);
    } else {
      start_lot(m);
    }
    return;
  }
  if (!slot.idle_flag) {
    slot.idle_flag = true;
    note_slot(idle, {toolset, m});
  }
  wake_[m] = idle_wake_from(time_down_minute(m), sim_time);
}

void MachineGroup::step_idle_full(std::int32_t m) {
  MachineSlot &slot = slots[m];
  // Before the settled wake of its last finish nothing can be due: the finish
  // found nothing due by then, and what could change it comes with a new
  // finish or a new call, which both clear the wake.
  if (sim_time >= slot.settled_wake && down_may_be_due(m) && try_go_down(m)) return;
  publish_down(m, false);
  const std::uint64_t bit = std::uint64_t{1} << m;
  if ((inputs_pending & bit) != 0) {
    inputs_pending &= ~bit;
    const LotToken &box = slot.input_box;
    // Nearly always another lot: its number tells at once, without the call
    // of the full comparison.
    if (box.lot != 0 && (box.lot != slot.work.lot || box != slot.work)) {
      slot.work = box;
      // Idle and at once busy again: of publishing the one and then the other,
      // one notes the flag, whatever it was before, so it is noted without
      // publish_idle()'s comparison.
      slot.idle_flag = false;
      note_slot(engine().loop.transfers.idle, {toolset, m});
      slot.process_start = sim_time;
      if (engine().config.p1_mode && box.prio != 1) publish_interruptible(m, true);
      if (has(kPlainStart)) {
        slot.duration = short_duration(slot.work);
        enter_timed_state(m, ms::kProcessing, slot.duration);
      } else {
        start_lot(m);
      }
      return;
    }
  }
  publish_idle(m, true);
  wake_[m] = idle_wake(m);
}

std::int64_t MachineGroup::maintenance_minute(std::int32_t m, int k) {
  check_stagger();
  // The machines of a tool set are staggered by a share of the period.
  const std::int64_t period = std::int64_t{params.maint_interval[k]} + params.maint_duration[k];
  return slots[m].maint_count[k] * period + maint_stagger_[k] * m + params.maint_interval[k];
}

void MachineGroup::check_stagger() {
  if (stagger_machines_ != params.machines) refresh_parameter_copies();
}

std::uint8_t MachineGroup::flag_options() {
  const RunConfig &config = engine().config;
  return static_cast<std::uint8_t>(config.rand_unl_on | config.exp_dur_on << 1 |
                                   config.rand_dur_on << 2 | config.p1_mode << 3);
}

void MachineGroup::refresh_parameter_copies() {
  copied_params_ = params;
  copied_options_ = flag_options();
  stagger_machines_ = params.machines;
  const RunConfig &config = engine().config;
  pre_delay_ = params.pre_delay;
  booked_ = 0;
  for (std::size_t a = 0; a < params.operators.size(); ++a)
    booked_ |= static_cast<std::uint16_t>(params.operators[a].required ? 1u << a : 0u);
  std::uint32_t flags = 0;
  if (params.setup_kind != 0) flags |= kSetups;
  if (params.mttr > 0) flags |= kBreakdowns;
  if (params.setup_kind == 11 || params.setup_kind == 21) flags |= kProductSetups;
  if (params.base_time == 0 && (params.post_delay > 0 || config.rand_unl_on)) flags |= kUnloads;
  if (params.base_time <= 0) flags |= kForwardsAtOnce;
  if (!params.wafer_scaling && !config.exp_dur_on && !config.rand_dur_on) {
    flags |= kPlainDurations;
    // A negative time sets the high bits as well.
    std::uint32_t bits = 0;
    for (int r = 0; r < kRecipeCount; ++r) {
      bits |= static_cast<std::uint32_t>(params.recipe_time[r]);
      short_recipe_time_[r] = static_cast<std::uint8_t>(params.recipe_time[r]);
    }
    if (bits <= UINT8_MAX) flags |= kShortRecipes;
  }
  if ((flags & (kSetups | kShortRecipes)) == kShortRecipes && pre_delay_ <= 0) flags |= kPlainStart;
  for (int k = 0; k < 2; ++k) {
    maint_stagger_[k] = (std::int64_t{params.maint_interval[k]} + params.maint_duration[k]) /
                        std::max<std::int32_t>(params.machines, 1);
    if (params.maint_duration[k] > 0 && params.maint_kind[k] != MaintenanceKind::kMinutes)
      flags |= kCountMaint;
  }
  if ((flags & (kSetups | kShortRecipes)) == (kSetups | kShortRecipes) && pre_delay_ <= 0 &&
      ((booked_ >> kOpSetup1) & 1u) == 0)
    flags |= kPlainSetupEnd;
  if (!config.p1_mode && (flags & (kProductSetups | kUnloads | kCountMaint)) == 0 &&
      ((booked_ >> kOpProcess) & 1u) == 0)
    flags |= kPlainFinish;
  flags_ = static_cast<std::uint16_t>(flags);
  // Machines past the count are not stepped; a new count refreshes them.
  static_assert(kMachineSlots <= UINT8_MAX);
  const std::int32_t counted = machines_;
  machines_ = static_cast<std::uint8_t>(std::clamp(params.machines, 0, kMachineSlots));
  // machines_ is at most kMachineSlots, below 64: the mask needs no bounds.
  static_assert(kMachineSlots < 64);
  in_service_ = (std::uint64_t{1} << machines_) - 1;
  // The lanes past the last machine hold kNever, so that machines_due need
  // not mask them; a machine newly counted is stepped at the next look.
  for (std::int32_t m = counted; m < machines_; ++m) wake_[m] = 0;
  for (std::size_t m = machines_; m < kWakeLanes; ++m) wake_[m] = kNever;
  recent_reach_ = std::max<std::int32_t>(recent_reach_, machines_);
  // A setup under way goes on with the process time of the new recipe times.
  for (MachineSlot &slot : slots)
    slot.after_setup = static_cast<std::uint8_t>(short_duration(slot.work));
  for (std::int32_t m = 0; m < machines_; ++m) {
    refresh_maint_at(m);
    slots[m].settled_wake = 0;  // the host may have changed what takes it down
  }
}

void MachineGroup::refresh_maint_at(std::int32_t m) {
  std::int64_t minute = INT64_MAX;
  for (int k = 0; k < 2; ++k)
    if (params.maint_duration[k] > 0 && params.maint_kind[k] == MaintenanceKind::kMinutes)
      minute = std::min(minute, maintenance_minute(m, k));
  slots[m].maint_at = static_cast<std::int32_t>(std::min<std::int64_t>(minute, kNever));
  refresh_down_at(m);
}

void MachineGroup::refresh_down_at(std::int32_t m) {
  MachineSlot &slot = slots[m];
  slot.down_at = slot.manual_downtime > 0 ? INT32_MIN : time_down_minute(m);
}

bool MachineGroup::maintenance_due(std::int32_t m, int k, std::int32_t at) {
  const std::int64_t interval = params.maint_interval[k];
  const std::int64_t count = slots[m].maint_count[k];
  switch (params.maint_kind[k]) {
    case MaintenanceKind::kLots:
      return (count + 1) * interval <= slots[m].lots_done;
    case MaintenanceKind::kWafers:
      return (count + 1) * interval <= slots[m].wafers_done;
    case MaintenanceKind::kMinutes:
    default:
      return at >= maintenance_minute(m, k);
  }
}

// While a machine stays idle only time brings it down: a maintenance by time or
// its next failure (counts of lots and wafers do not change, and the host's
// requests come between calls, when every machine is woken). INT32_MAX: never.
std::int32_t MachineGroup::time_down_minute(std::int32_t m) {
  const MachineSlot &slot = slots[m];
  return has(kBreakdowns) ? std::min(slot.maint_at, slot.next_failure) : slot.maint_at;
}

std::int32_t MachineGroup::idle_wake(std::int32_t m) {
  return idle_wake_from(time_down_minute(m), sim_time);
}

// Limits the wake to between the next minute and kNever. At minute 100, a down minute of 90 gives
// 101, and INT64_MAX gives kNever.
std::int32_t MachineGroup::idle_wake_from(std::int64_t down_minute, std::int32_t now) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(down_minute, now + 1, kNever));
}

bool MachineGroup::down_may_be_due(std::int32_t m) {
  // Most idle steps find nothing due: only counts, a manual downtime or time
  // could bring the machine down.
  return has(kCountMaint) || sim_time >= slots[m].down_at;
}

bool MachineGroup::try_go_down(std::int32_t m) {
  MachineSlot &slot = slots[m];
  for (int k = 0; k < 2; ++k) {
    if (params.maint_duration[k] <= 0 || !maintenance_due(m, k, sim_time)) continue;
    if (debug_here()) {
      std::ostream &out = debug_stream();
      out << "Machine " << m << " of tool set no " << toolset;
      switch (params.maint_kind[k]) {
        case MaintenanceKind::kLots:
          out << " down for maintenance " << k + 1 << " after " << slot.lots_done
              << " processed lots (batches) at " << sim_time;
          break;
        case MaintenanceKind::kWafers:
          out << " down for maintenance " << k + 1 << " after " << slot.wafers_done
              << " processed wafers at " << sim_time;
          break;
        default:
          out << " down for maintenance " << k + 1 << " at " << sim_time;
          break;
      }
      out << " for " << params.maint_duration[k] << " minutes.\n";
    }
    ++slot.maint_count[k];
    refresh_maint_at(m);
    go_down(m, k == 0 ? ms::kMaintenance1 : ms::kMaintenance2);
    return true;
  }
  if (slot.manual_downtime > 0) {
    if (debug_here())
      debug_stream() << "Machine " << m << " of tool set no " << toolset
                     << " down for externally forced maintenance at " << sim_time << " for "
                     << slot.manual_downtime << " minutes.\n";
    go_down(m, ms::kManualDown);
    return true;
  }
  if (slot.next_failure <= sim_time && params.mttr > 0) {
    if (debug_here())
      debug_stream() << "Machine " << m << " of tool set no " << toolset << " unscheduled down at "
                     << sim_time << " for " << slot.repair_time << " minutes.\n";
    go_down(m, ms::kBreakdown);
    return true;
  }
  return false;
}

// Whether the idle step of machine m at `minute` could only make it idle, as
// seen from now: no maintenance or failure due by then (counts of lots and
// wafers change only when it finishes), no manual downtime, and the call lasts
// until then (the host's requests come between calls). If so, `wake` is the
// minute of the step after it, for the settlement; it is left as it is if not.
// kPlain: the group's finishes are plain (kPlainFinish), so without -p1 and
// counted maintenance.
template <bool kPlain>
bool MachineGroup::settles_idle_at(std::int32_t m, std::int32_t minute, std::int32_t &wake) {
  if ((!kPlain && engine().config.p1_mode) || minute >= engine().loop.call_end) return false;
  if (!kPlain && has(kCountMaint))
    for (int k = 0; k < 2; ++k)
      if (params.maint_duration[k] > 0 && params.maint_kind[k] != MaintenanceKind::kMinutes &&
          maintenance_due(m, k, minute))
        return false;
  // INT32_MIN with a manual downtime.
  const std::int32_t down_minute = slots[m].down_at;
  if (down_minute <= minute) return false;
  wake = down_minute;  // what idle_wake_from() makes of it, as it is later than `minute`
  return true;
}

void MachineGroup::go_down(std::int32_t m, std::int32_t state) {
  publish_down(m, true);
  publish_idle(m, false);
  enter_timed_state(m, state, down_minutes(m, state));
}

std::int32_t MachineGroup::down_minutes(std::int32_t m, std::int32_t state) const {
  switch (state) {
    case ms::kMaintenance1:
      return params.maint_duration[0];
    case ms::kMaintenance2:
      return params.maint_duration[1];
    case ms::kManualDown:
      return slots[m].manual_downtime;
    default:
      return slots[m].repair_time;
  }
}

void MachineGroup::step_down(std::int32_t m) {
  MachineSlot &slot = slots[m];
  // The downtime may have been shortened by the host meanwhile: it then ends now.
  const std::int32_t minutes = down_minutes(m, slot.state);
  if (std::int64_t{sim_time} - slot.state_start < minutes) {
    wake_[m] = minute_after(slot.state_start, minutes);
    return;
  }
  switch (slot.state) {
    case ms::kMaintenance1:
      book(m, kOpMaint1, params.maint_duration[0]);
      break;
    case ms::kMaintenance2:
      book(m, kOpMaint2, params.maint_duration[1]);
      break;
    case ms::kManualDown:
      slot.manual_downtime = 0;
      refresh_down_at(m);
      break;
    default:  // breakdown
      book(m, kOpRepair, slot.repair_time);
      slot.next_failure = draw_failure_time(sim_time);
      slot.repair_time = draw_repair_time();
      refresh_down_at(m);
      break;
  }
  slot.state = ms::kIdle;
  wake_[m] = sim_time + 1;
}

void MachineGroup::start_lot(std::int32_t m) {
  if (!has(kSetups)) {
    if (pre_delay_ > 0) {
      enter_timed_state(m, ms::kPreDelay, pre_delay_);
    } else {
      start_processing(m);
    }
    return;
  }
  // A setup by product, and the change of a recipe group, may call: they
  // are begun apart, so that the others make none.
  std::int32_t d = 1;
  switch (params.setup_kind) {
    case 1:
      d = params.setup_time1;
      break;
    case 2:
      d = params.setup_time2;
      break;
    case 12:
    case 22: {
      const MachineSlot &slot = slots[m];
      if (recipe_group(slot.work.recipe) != recipe_group(slot.last_recipe)) {
        start_changing_setup(m);
        return;
      }
      d = params.setup_time1;
      break;
    }
    case 11:
    case 21:
      start_changing_setup(m);
      return;
    default:
      break;
  }
  begin_setup(m, d);
}

void MachineGroup::begin_setup(std::int32_t m, std::int32_t d) {
  MachineSlot &slot = slots[m];
  slot.duration = d;
  slot.after_setup = static_cast<std::uint8_t>(short_duration(slot.work));
  enter_timed_state(m, ms::kSetup, d);
}

void MachineGroup::start_changing_setup(std::int32_t m) {
  MachineSlot &slot = slots[m];
  std::int32_t d = 1;
  switch (params.setup_kind) {
    case 11:
    case 21: {
      const std::int32_t product = lot_product(slot.work.lot);
      if (product != slot.last_product) {
        d = params.setup_time2;
        ++setups;
        if (debug_here())
          debug_stream() << "Stepper: " << m << " of tool set no " << toolset << " needs " << d
                         << " minutes setup time starting at " << sim_time
                         << ". Setup is from product " << slot.last_product << " to " << product
                         << ".\n";
        slot.last_product = product;
      } else if (slot.work.step != slot.last_step) {
        d = params.setup_time1;
        slot.last_step = slot.work.step;
        slot.last_product = product;
      } else {
        d = 1;
      }
      break;
    }
    case 12:
    case 22:
      // start_lot() comes here only when the recipe group changes.
      d = params.setup_time2;
      ++setups;
      if (debug_here())
        debug_stream() << "Implanter: " << m << " of tool set no " << toolset << " needs " << d
                       << " minutes setup time starting at " << sim_time << ". Setup is from group "
                       << recipe_group(slot.last_recipe) << " to " << recipe_group(slot.work.recipe)
                       << ".\n";
      slot.last_recipe = slot.work.recipe;
      break;
    default:
      break;
  }
  begin_setup(m, d);
}

// Inline, with the short recipes' time: the call at the end of every setup
// cost as much as the rest.
[[gnu::always_inline]] inline void MachineGroup::start_processing(std::int32_t m) {
  MachineSlot &slot = slots[m];
  if (!has(kShortRecipes)) {
    start_drawn_processing(m);
    return;
  }
  slot.duration = short_duration(slot.work);
  enter_timed_state(m, ms::kProcessing, slot.duration);
}

void MachineGroup::start_drawn_processing(std::int32_t m) {
  MachineSlot &slot = slots[m];
  slot.duration = process_duration(slot.work);
  enter_timed_state(m, ms::kProcessing, slot.duration);
}

void MachineGroup::step_working(std::int32_t m) {
  // Most steps end a processing in a group whose finish needs no call: done
  // here, with everything inline (flatten), it skips the other states'
  // checks and the calls' frame. The list of finished machines must have
  // room: its append then is a plain store, the growth left out. The filing
  // of the settlement is the finish's last act: its growth is a tail call,
  // and a check of its room first kept four more registers busy.
  // So are the ends of setups that go straight into processing.
  MachineSlot &slot = slots[m];
  // A timed state began before this minute (a machine is stepped once a
  // minute, never in the minute it entered the state): its minutes spent are
  // at least 1 and need no widening, and a state of 0 minutes, which ends
  // after its first, needs no clamp of its length to 1.
  const std::int32_t spent = sim_time - slot.state_start;
  if (slot.state == ms::kProcessing && has(kPlainFinish) && spent >= slot.duration) {
    const std::vector<MachineSlotRef> &finished = engine().loop.transfers.finished;
    if (finished.size() != finished.capacity()) {
      finish<true>(m);
      return;
    }
  } else if (slot.state == ms::kSetup && has(kPlainSetupEnd) && spent >= slot.duration) {
    slot.duration = slot.after_setup;
    enter_timed_state(m, ms::kProcessing, slot.duration);
    return;
  }
  step_working_general(m);
}

void MachineGroup::step_working_general(std::int32_t m) {
  MachineSlot &slot = slots[m];
  // A setup, processing or delay of 0 minutes ends after its first minute.
  const std::int32_t minutes =
      std::max(slot.state == ms::kPreDelay ? pre_delay_ : slot.duration, 1);
  if (std::int64_t{sim_time} - slot.state_start < minutes) {
    wake_[m] = minute_after(slot.state_start, minutes);
    return;
  }
  switch (slot.state) {
    case ms::kSetup:
      book(m, kOpSetup1, slot.duration);
      if (pre_delay_ > 0) {
        enter_timed_state(m, ms::kPreDelay, pre_delay_);
      } else {
        start_processing(m);
      }
      return;
    case ms::kPreDelay:
      book(m, kOpPreDelay, pre_delay_);
      start_processing(m);
      return;
    case ms::kProcessing:
      book(m, kOpProcess, slot.duration);
      if (has(kUnloads)) {
        const std::int32_t varied = engine().config.rand_unl_on ? random_unload_minutes() : 0;
        slot.duration = saturate_to_int32(std::int64_t{params.post_delay} + varied);
        enter_timed_state(m, ms::kPostDelay, slot.duration);
        return;
      }
      break;
    default:  // delay after processing
      book(m, kOpPostDelay, params.post_delay);
      break;
  }
  finish<false>(m);
}

// kPlain: the group's finishes are plain (kPlainFinish) and the list of finished
// machines has room.
template <bool kPlain>
[[gnu::always_inline]] inline void MachineGroup::finish(std::int32_t m) {
  MachineSlot &slot = slots[m];
  const LotToken &work = slot.work;
  const std::int32_t step = work.step;
  // Taken once for both lists: the stores into the first could hold the
  // tool set's number, as far as the compiler knows.
  const MachineSlotRef ref{toolset, m};
  LotToken &finished = slot.finished_box();
  finished = work;
  ++finished.step;  // the token handed on points to the lot's next step
  note_slot(engine().loop.transfers.finished, ref);
  ++slot.lots_done;
  slot.wafers_done = saturating_add(slot.wafers_done, work.wafers);
  slot.last_step = step;
  // Only the setups by product read it; the lookup is spared elsewhere.
  if (!kPlain && has(kProductSetups)) slot.last_product = lot_product(work.lot);
  slot.last_recipe = work.recipe;
  const std::int32_t busy = sim_time - slot.process_start;
  if (sim_time >= engine().config.use_start) [[likely]]
    slot.busy_minutes += busy;
  slot.recent_busy += busy;
  if (!kPlain && engine().config.p1_mode) publish_interruptible(m, false);
  slot.state_start = sim_time;
  const std::int32_t idle_minute = minute_after(sim_time, 2);
  std::int32_t settled_wake = 0;
  const bool settled = settles_idle_at<kPlain>(m, idle_minute, settled_wake);
  slot.settled_wake = settled_wake;
  if (settled) {
    // Its idle step is settled now, without a look at the slot then: nothing
    // steps the machine before its settled wake (no input can come before its
    // tool set sees it free, after the transfer of that minute, which frees
    // it; it stays up, as it was while working), so it is idle already, its
    // flag set unnoted. A call stopped before that minute makes it finished
    // again (simulate()).
    slot.state = ms::kIdle;
    slot.idle_flag = true;
    wake_[m] = settled_wake;
    engine().loop.idle_settlements.file(idle_minute, ref);
  } else {
    slot.state = ms::kFinished;
    wake_[m] = idle_minute;
  }
}

void MachineGroup::interrupt(std::int32_t m) {
  MachineSlot &slot = slots[m];
  if (slot.work.prio == 1)
    log_line("\nWarning: prio1-lot no. " + std::to_string(slot.work.lot) + " interrupted at " +
             std::to_string(sim_time));
  handback_box[m] = slot.work;
  handback_box[m].ready_time = sim_time;
  engine().loop.transfers.handback.push_back({toolset, m});
  publish_interruptible(m, false);
  slot.state = ms::kIdle;
  wake_[m] = sim_time + 1;
}

}  // namespace tavrin
