// The machine side of a tool set: set-up, durations, random draws, the group
// work that forwards finished lots, and the flags it publishes to its tool set.
#include "core/machine_group.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

#include "core/lot_mover.h"
#include "core/toolset_queue.h"
#include "core/transfer_lists.h"
#include "frame/engine_state.h"
#include "frame/numeric.h"

namespace tavrin {

namespace {

bool earlier_ready(const LotToken &a, const LotToken &b) {
  return a.ready_time > b.ready_time;
}

}  // namespace

std::int32_t lot_product(std::int32_t lot) {
  const LotRecord *record = engine().lots.find_record(lot);
  return record == nullptr ? 0 : record->product;
}

MachineGroup::MachineGroup(std::int32_t toolset_number) : toolset(toolset_number) {}

void MachineGroup::set_up(const MachineParams &p, std::int32_t seed_value) {
  params = p;
  params.machines = std::clamp(p.machines, 0, kMachineSlots);

  const auto state = static_cast<std::uint32_t>(seed_value);
  unload_rng.seed(state + 3, engine().config.rand_unl);
  failure_rng.seed(state + 4, 0);
  repair_rng.seed(state + 5, 0);
  process_rng.seed(state + 6, 1000);

  for (std::int32_t m = 0; m < params.machines; ++m) {
    slots[m].present = true;
    slots[m].next_failure = draw_failure_time(0);
  }
  for (std::int32_t m = 0; m < kMachineSlots; ++m) slots[m].repair_time = draw_repair_time();
  refresh_parameter_copies();

  // The tool set sees the initial flags after the first minute.
  for (std::int32_t m = 0; m < kMachineSlots; ++m) {
    slots[m].idle_flag = true;
    slots[m].down_flag = false;
    interruptible[m] = false;
    engine().loop.transfers.idle.push_back({toolset, m});
    engine().loop.transfers.down.push_back({toolset, m});
    engine().loop.transfers.interruptible.push_back({toolset, m});
  }
}

std::int32_t MachineGroup::draw_failure_time(std::int32_t now) {
  const std::int32_t draw = failure_rng.gamma(engine().config.ga_mtbf, params.mtbf);
  // Without a usable shape the gamma draw has no value: no breakdowns then.
  if (draw < 0) return INT32_MAX;
  return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{now} + draw, INT32_MAX));
}

std::int32_t MachineGroup::draw_repair_time() {
  const std::int32_t draw = repair_rng.gamma(engine().config.ga_mttr, params.mttr);
  // A repair lasts at least a minute, so that it always ends.
  return draw < 1 ? 1 : draw;
}

void MachineGroup::draw_breakdown_times(std::int32_t m) {
  slots[m].present = true;
  slots[m].next_failure = draw_failure_time(0);
  slots[m].repair_time = draw_repair_time();
  refresh_down_at(m);  // refreshed again at the call's start, with the flags then
}

std::int32_t MachineGroup::random_unload_minutes() {
  return truncate_to_int32(-std::log(positive_unit(unload_rng)) * engine().config.rand_unl);
}

std::int32_t MachineGroup::process_duration(const LotToken &token) {
  if (has(kShortRecipes)) return short_duration(token);
  const bool known = token.recipe >= 0 && token.recipe < kRecipeCount;
  const RunConfig &config = engine().config;
  const std::int32_t p = known ? params.recipe_time[token.recipe] : 0;
  if (has(kPlainDurations)) return p;  // what the conversions below leave of it
  double d = p;
  if (config.exp_dur_on) {
    const double thousandths = -std::trunc(1000.0 * std::log(positive_unit(process_rng)));
    d = std::trunc(0.001 * (thousandths * p));
  }
  if (params.wafer_scaling) {
    const std::int32_t counted = std::max(token.wafers, params.min_wafers);
    d = std::trunc(d * counted * 0.04 + 0.99);
  }
  std::int32_t duration = truncate_to_int32(d);
  if (config.rand_dur_on) {
    // Every machine drawing in this minute uses the same normal value.
    const double z = polar_normal(static_cast<std::uint32_t>(config.seed) +
                                  static_cast<std::uint32_t>(sim_time));
    duration = normal_varied_duration(duration, config.rand_dur_percent, z);
  }
  return duration;
}

bool MachineGroup::debug_here() const {
  return debug_covers(toolset);
}

void MachineGroup::publish_interruptible(std::int32_t m, bool value) {
  if (interruptible[m] == value) return;
  interruptible[m] = value;
  note_machine_slot(engine().loop.transfers.interruptible, {toolset, m});
}

std::int32_t MachineGroup::next_work_minute() const {
  // With -p1 the machines' step left next_wake_ at the next minute at most.
  const std::int32_t next = sim_time + 1;
  if (finished_pending != 0) return next;
  // Input left pending after the steps waits at a machine in service that was
  // stepped and could not take it yet (down, or finished a minute ago): its
  // step set its wake to the minute it can, and steps before that would
  // change nothing, so the wakes tell without a look at the input.
  return std::max(std::min(next_wake_, heaps_next_), next);
}

const LotToken *MachineGroup::take_finished(std::int32_t m, const LotToken &box) {
  // A box is taken once for each finish, and without -p1 a machine's finishes
  // and the works it takes alternate: a work is never the token worked last
  // (step_idle), so neither is the finished token the one taken before, nor
  // empty. Only interruptions can bring a machine the same work twice in a row.
  if (!engine().config.p1_mode) return &box;
  if (box.lot == 0 || box == slots[m].finished_seen) return nullptr;
  slots[m].finished_seen = box;
  return &box;
}

bool MachineGroup::forward_finished(std::int32_t m) {
  return take_finished(m, slots[m].finished_box()) != nullptr;
}

void MachineGroup::group_work() {
  if (sim_time < 3) return;

  // Lots whose base time has passed go back to the tool set, one per machine.
  if (params.base_time > 0 && heaps_filled != 0) {
    std::uint64_t bits = heaps_filled;
    while (bits != 0) {
      const auto m = static_cast<std::int32_t>(std::countr_zero(bits));
      bits &= bits - 1;
      if (heap_ready_[m] > sim_time) continue;
      std::vector<LotToken> &heap = cascade_heap[m];
      slots[m].output_box = heap.front();
      engine().loop.transfers.output.push_back({toolset, m});
      std::pop_heap(heap.begin(), heap.end(), earlier_ready);
      heap.pop_back();
      if (heap.empty()) {
        heaps_filled &= ~(std::uint64_t{1} << m);
      } else {
        heap_ready_[m] = heap.front().ready_time;
      }
    }
  }

  // Finished lots wait here only where the tool set has a base time; the
  // transfer forwards the others (forward_finished).
  std::uint64_t bits = finished_pending;
  finished_pending = 0;
  while (bits != 0) {
    const auto m = static_cast<std::int32_t>(std::countr_zero(bits));
    bits &= bits - 1;
    const LotToken *finished = take_finished(m, slots[m].finished_inbox);
    if (finished == nullptr) continue;
    const LotToken &box = *finished;
    const std::int64_t b =
        params.wafer_scaling
            ? std::int64_t{std::max(box.wafers, params.min_wafers)} * params.base_time / 25 + 1
            : params.base_time;
    LotToken token = box;
    std::int64_t ready = std::int64_t{sim_time} + b + params.post_delay;
    if (engine().config.rand_unl_on) ready += random_unload_minutes();
    token.ready_time = static_cast<std::int32_t>(std::min<std::int64_t>(ready, INT32_MAX));
    std::vector<LotToken> &heap = cascade_heap[m];
    heap.push_back(token);
    std::push_heap(heap.begin(), heap.end(), earlier_ready);
    heap_ready_[m] = heap.front().ready_time;
    heaps_filled |= std::uint64_t{1} << m;
  }
  heaps_next_ = INT32_MAX;
  for (std::uint64_t filled = heaps_filled; filled != 0; filled &= filled - 1)
    heaps_next_ = std::min(heaps_next_, heap_ready_[std::countr_zero(filled)]);
}

}  // namespace tavrin
