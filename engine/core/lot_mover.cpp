// The lot mover: routing along the run sheets, marker steps, yields, storage
// and deferred lot commands, delivery to the tool sets and out of the fab.
#include "core/lot_mover.h"

#include <algorithm>
#include <climits>
#include <string>

#include "core/run_sheet_lookup.h"
#include "core/stop_condition.h"
#include "core/toolset_queue.h"
#include "core/transfer_lists.h"
#include "frame/engine_state.h"
#include "frame/reporting.h"
#include "stats/running_stats.h"

namespace tavrin {

namespace {

// Out of line: the cache answers nearly every look-up.
[[gnu::noinline]] const RunSheet *run_sheet_from_index(std::int32_t process) {
  ModelTables &model = engine().model;
  const RunSheetTable &run_sheets = model.run_sheets;
  const auto it = model.process_index.find(process);
  if (it == model.process_index.end() || it->second <= 0 ||
      static_cast<std::size_t>(it->second) >= run_sheets.size())
    return nullptr;
  const std::size_t slot = static_cast<std::uint32_t>(process) % RunSheetCache::kSize;
  model.run_sheet_cache.process[slot] = process;
  model.run_sheet_cache.entry[slot] = static_cast<std::size_t>(it->second);
  return &run_sheets[static_cast<std::size_t>(it->second)];
}

const RunSheet *loaded_run_sheet(std::int32_t process) {
  if (const RunSheet *sheet = shortcut_run_sheet(process)) return sheet;
  return run_sheet_from_index(process);
}

// Tool set codes from here on are marker steps (rework ends, alternatives,
// time constraints, the run sheet's end, scrapping), not tool sets.
constexpr std::int32_t kFirstMarkerCode = 9991;

}  // namespace

RunSheetStep run_sheet_step(std::int32_t process, std::int32_t step) {
  const RunSheet *found = loaded_run_sheet(process);
  if (found == nullptr) return RunSheetStep{-1, 0, 0};
  return step_of_sheet(*found, step);
}

void LotMover::create(std::int32_t toolsets) {
  const auto n = static_cast<std::size_t>(std::max(toolsets, 0));
  minute_counter = 0;
  lot_inbox = LotToken{};
  lot_inbox_seen = LotToken{};
  from_toolset.assign(n, SeenDeparture{});
  routed_count_ = 0;
  transport.assign(n, TokenQueue{});
  exit_queue.clear();
  lot_outbox = LotToken{};
  stored_lots.clear();
  returned_lots.clear();
  pending_lot_actions.clear();
  pending_actions_present = false;
  departures_pending.clear();
  transport_filled.clear();
  delivered.clear();
  sim_time = 0;
  engine().lots.wip_count = 0;
}

void LotMover::move_lots() {
  // The last transfer has handed on the lots of the last delivery.
  routed_count_ = 0;
  if (!returned_lots.empty()) {
    const LotToken token = returned_lots.front();
    returned_lots.pop_front();
    log_info_line("Lot no. " + std::to_string(token.lot) + " returned from storage at " +
                  std::to_string(sim_time));
    route(token, Source::kStorage);
  }
  if (lot_inbox.lot != 0) {
    // Looked at once: the inbox is emptied, so that the minutes until the next
    // hand-over skip the comparison with the last token accepted, which would
    // find them equal. A token equal to that one is still turned away.
    LotToken token = lot_inbox;
    lot_inbox.lot = 0;
    if (token != lot_inbox_seen) {
      lot_inbox_seen = token;
      ++engine().lots.wip_count;
      note_wip_change();
      apply_yields(token);
      route(token, Source::kNewLot);
    }
  }
  if (!departures_pending.empty()) {
    const ToolsetSet pending = departures_pending;
    departures_pending.clear();
    const EngineState &state = engine();
    const auto route_all = [ this, &pending ]<bool kPlain>() __attribute__((always_inline)) {
      RunSheetShortcut sheets = run_sheet_shortcut();
      pending.for_each([ this, &sheets ](std::int32_t t) __attribute__((always_inline)) {
        ++engine().loop.counts.lot_steps;
        // Lot commands and stop checks may call out to the host.
        if constexpr (!kPlain) sheets = run_sheet_shortcut();
        route_departure<kPlain>(from_toolset[static_cast<std::size_t>(t)].token, sheets);
      });
    };
    if (state.config.lot_yield_on || state.loop.stop_condition.armed || pending_actions_present)
      route_all.operator()<false>();
    else
      route_all.operator()<true>();
  }
  deliver();
  leave_fab();
}

// Lots up to this size draw each wafer's yield (every real lot does, and its
// draws are part of a seed's outcome); a larger lot draws its lost wafers as one
// count, so that a lot of millions of wafers costs no more than a few draws.
constexpr std::int32_t kWafersDrawnOneByOne = 1000;

void LotMover::apply_yields(LotToken &token) {
  const RunConfig &config = engine().config;
  // With both yields off no number is drawn and the yield stream does not advance.
  if (!config.lot_yield_on && !config.wafer_yield_on) return;
  LotRecord &record = engine().lots.record(token.lot);
  // With a lot_yield of 95 a draw below 5 scraps the lot. A second draw sets the step where it
  // leaves: 40 steps and a draw of 50 give step 20. Until then it runs like other lots.
  if (config.lot_yield_on && yield_rng.uniform() < 100 - config.lot_yield) {
    record.scrap_flag = true;
    record.scrap_step = (record.step_count * yield_rng.uniform()) / 100;
  }
  // A lot already marked as scrap draws no wafer yields. Otherwise, with a wafer_yield of 98, each
  // draw of 98 or more loses a wafer; the single count for large lots uses the matching
  // probability 0.02.
  if (config.wafer_yield_on && !record.scrap_flag) {
    std::int32_t lost = 0;
    if (token.wafers <= kWafersDrawnOneByOne) {
      for (std::int32_t w = 0; w < token.wafers; ++w)
        if (yield_rng.uniform() >= config.wafer_yield) ++lost;
    } else {
      lost = binomial_count(yield_rng, token.wafers, (100 - config.wafer_yield) / 100.0);
    }
    token.wafers -= lost;
  }
}

void LotMover::route(LotToken token, Source source) {
  LotIndex &lots = engine().lots;
  // A new lot or a departure has a lot number; only storage may hand back an
  // empty token.
  if (source == Source::kStorage && token == LotToken{}) return;
  const std::int32_t process = token.process;
  std::int32_t s = token.step;
  RunSheetStep step = run_sheet_step(process, s);
  std::int32_t k = step.toolset;
  std::int32_t v = step.recipe;
  LotRecord *record = &lots.record(token.lot);

  if (engine().config.lot_yield_on && record->scrap_flag && s >= record->scrap_step) {
    exit_queue.push_back(token);
    return;
  }

  // Where the step of the token's lot's status is kept.
  std::int32_t *step_at;
  if (source == Source::kNewLot) {
    LotStatus *const status = &lots.status(token.lot);
    status->start = token.start_time;
    status->prio = token.prio;
    status->process = token.process;
    status->attribute = record->attribute;
    status->wafers = token.wafers;
    status->step = s;
    status->toolset = k;
    status->rework = 0;
    status->product = record->product;
    status->flow_factor = record->flow_factor;
    status->due = record->due;
    step_at = &status->step;
  } else {
    step_at = &note_routing(*record, token.lot, process, s, k);
  }

  if (k == kRunSheetEnd || k == kScrapStep) {
    exit_queue.push_back(token);
    return;
  }
  if (k >= kFirstMarkerCode) {
    // One marker per routing; the step it leads to must name a tool set.
    std::int32_t reached = s;
    const auto next_step = [&](std::int32_t index) {
      step = run_sheet_step(token.process, index);
      k = step.toolset;
      v = step.recipe;
    };
    if (k == kSubRunSheetEnd) {
      if (record->rw_proc != 0) {
        token.lot = record->rw_lot;
        token.process = record->rw_proc;
        token.step = record->rw_step;
        token.recipe = record->rw_recipe;
        token.wafers = record->rw_wafers;
        record->rw_lot = record->rw_proc = record->rw_step = 0;
        record->rw_recipe = record->rw_wafers = 0;
        record = &lots.record(token.lot);
        lots.status(token.lot).rework = 0;
        reached = token.step;
        next_step(token.step);
      }
    } else if (k == kAlternativeToolsets) {
      const std::int32_t n = v;
      if (n < 2) {
        token.step = s + 1;
        reached = s + 1;
        next_step(s + 1);
      } else {
        // The alternative with the shortest buffer, the first of them on a tie.
        // A count that reaches past the run sheet's last slot takes the lot
        // there, beyond every run sheet, without the step numbers overflowing.
        const auto past = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t{s} + n, kMaxRunSheetSteps));
        std::int32_t chosen = s + 1;
        std::int32_t shortest = INT32_MAX;
        for (std::int32_t j = s + 1; j <= past && j < kMaxRunSheetSteps; ++j) {
          const std::int32_t toolset = run_sheet_step(token.process, j).toolset;
          const std::int32_t length =
              toolset >= 0 && toolset < engine().model.toolset_count
                  ? engine().fab.queue_table[static_cast<std::size_t>(toolset)]->buffer_length
                  : INT32_MAX;
          if (length < shortest) {
            shortest = length;
            chosen = j;
          }
        }
        token.step = past;
        next_step(chosen);
      }
    } else if (k == kTimeConstraintBegin) {
      if (record->tc_start != -1) {
        log_line("No end of time constraint set for lot " + std::to_string(token.lot) +
                 " at step " + std::to_string(s) + ".");
        log_line("Check run sheet of process " + std::to_string(token.process) +
                 " for missing exit step " + std::to_string(kTimeConstraintEnd) + ".");
      }
      record->tc_start = sim_time;
      record->tc_limit = v;
      if (token.prio == 0) {
        token.prio = 2;
        record->saved_prio = 0;
      } else if (token.prio == 2) {
        token.prio = 1;
        record->saved_prio = 2;
      }
      token.step = s + 1;
      reached = s + 1;
      next_step(s + 1);
    } else if (k == kTimeConstraintEnd) {
      if (record->tc_start == -1) {
        log_line("No begin of time constraint set for lot " + std::to_string(token.lot) +
                 " at step " + std::to_string(s) + ".");
        log_line("Check run sheet of process " + std::to_string(token.process) +
                 " for missing entry step " + std::to_string(kTimeConstraintBegin) + ".");
      } else {
        const std::int64_t over =
            std::int64_t{sim_time} - record->tc_start - std::int64_t{record->tc_limit};
        if (over > 0)
          log_line("Lot time constraint exceeded by " + std::to_string(over) + " minutes, lot " +
                   std::to_string(token.lot) + ", step " + std::to_string(s) + ", " +
                   std::to_string(sim_time) + " minutes.");
        if (record->saved_prio >= 0) token.prio = record->saved_prio;
      }
      token.step = s + 1;
      reached = s + 1;
      next_step(s + 1);
      record->tc_start = -1;
    }
    step_at = &note_routing(*record, token.lot, token.process, reached, k);
  }
  hand_on(token, k, v, *step_at);
}

// A departure for a tool set step without yields, which is nearly every lot:
// route() less the checks of markers, scrapping and new lots.
template <bool kPlain>
void LotMover::route_departure(const LotToken &box, RunSheetShortcut &sheets) {
  // The shortcut holds the lot's run sheet in nearly every departure.
  const RunSheet *const sheet = sheets.find(box.process);
  const RunSheetStep step =
      sheet != nullptr ? step_of_sheet(*sheet, box.step) : run_sheet_step(box.process, box.step);
  if constexpr (kPlain) {
    // One test each for a tool set and a recipe: as unsigned, a negative
    // number lies beyond the last, and so does every marker code.
    static_assert(kMaxToolsets < kFirstMarkerCode);
    if (static_cast<std::uint32_t>(step.toolset) <
            static_cast<std::uint32_t>(engine().model.toolset_count) &&
        static_cast<std::uint32_t>(step.recipe) < static_cast<std::uint32_t>(kRecipeCount))
        [[likely]] {
      hand_on_plain(box, step.toolset, step.recipe);
      return;
    }
  }
  if (step.toolset >= kFirstMarkerCode || (!kPlain && engine().config.lot_yield_on)) {
    route(box, Source::kToolset);
    // Its messages go out to the host.
    sheets = run_sheet_shortcut();
    return;
  }
  // A lot for a step of the run sheet; in a plain minute, one whose tool set
  // or recipe is out of range, which hand_on() drops.
  LotIndex &lots = engine().lots;
  std::int32_t *step_at = lots.note_plain_place(box.lot, -box.step, step.toolset);
  if (step_at == nullptr) {
    step_at = &note_routing(lots.record(box.lot), box.lot, box.process, box.step, step.toolset);
  } else if (engine().loop.stop_condition.armed) {
    check_lot_stop(box.lot, box.process, box.step);
  }
  LotToken token = box;
  hand_on(token, step.toolset, step.recipe, *step_at);
  if constexpr (kPlain) sheets = run_sheet_shortcut();
}

std::int32_t &LotMover::note_routing(const LotRecord &record, std::int32_t lot,
                                     std::int32_t process, std::int32_t s, std::int32_t k) {
  LotIndex &lots = engine().lots;
  if (record.rw_lot > 0) lots.status(record.rw_lot).rework = process;
  std::int32_t &step_at = lots.note_place(lot, -s, k);
  // Out of line only while a condition is armed (a host's stop request).
  if (engine().loop.stop_condition.armed) check_lot_stop(lot, process, s);
  return step_at;
}

void LotMover::hand_on(LotToken &token, std::int32_t k, std::int32_t v, std::int32_t &step_at) {
  if (k < 0 || k >= engine().model.toolset_count) {
    drop_lot(token, k, v, false);
    return;
  }
  // Recipes index the nine process times of a tool set.
  if (v < 0 || v >= kRecipeCount) {
    drop_lot(token, k, v, true);
    return;
  }
  token.recipe = v;
  std::int32_t *step = &step_at;
  if (pending_actions_present) {
    apply_pending_action(token);
    if (token == LotToken{}) return;
    // The action asked the status table, which took the step back.
    step = &engine().lots.status(token.lot).step;
  }
  // The first lot for an empty transport queue is the one this minute's
  // delivery takes; its status shows the step it is delivered to now, as the
  // delivery would write it.
  if (!transport_filled.contains(k) && !delivered.contains(k)) {
    *step = token.step;
    deliver_at_once(k, token);
    return;
  }
  transport[static_cast<std::size_t>(k)].push_back(token);
  transport_filled.insert(k);
}

void LotMover::hand_on_plain(const LotToken &token, std::int32_t k, std::int32_t v) {
  // The lot's status noted at tool set k with `step`, written once: where the
  // lot goes is known first.
  const auto note = [this, &token, k] [[gnu::always_inline]] (std::int32_t step) {
    if (engine().lots.note_plain_place_in_process(token.lot, token.process, step, k) != nullptr)
        [[likely]]
      return;
    note_rare_place(token, k, step);
  };
  // The token is written where it goes, with its recipe, without a copy of
  // its own first. A lot delivered at once shows the step it is delivered to
  // now, as the delivery would write it; one on its way, the step negated.
  LotToken *placed;
  const ToolsetSet::Place place = ToolsetSet::place_of(k);
  if (!ToolsetSet::either_contains(transport_filled, delivered, place)) {
    note(token.step);
    placed = &take_next_routed(k, place);
  } else {
    note(-token.step);
    placed = &transport[static_cast<std::size_t>(k)].emplace_back();
    transport_filled.insert(place);
  }
  *placed = token;
  placed->recipe = v;
}

void LotMover::note_rare_place(const LotToken &token, std::int32_t k, std::int32_t step) {
  LotIndex &lots = engine().lots;
  note_routing(lots.record(token.lot), token.lot, token.process, token.step, k) = step;
  lots.note_plain_process(token.lot, token.process);
}

void LotMover::drop_lot(const LotToken &token, std::int32_t toolset_code, std::int32_t recipe,
                        bool bad_recipe) {
  console_log() << '\n'
                << "lot: " << token.lot << ", process: " << token.process
                << ", step: " << token.step << " :\n"
                << "machine no. " << toolset_code;
  if (bad_recipe) console_log() << " recipe no. " << recipe;
  console_log() << " not available !!\n"
                << " lot will be skipped !!\n";
  // The caller returns right after this and puts the token in no queue, so the lot stops counting
  // as WIP here and not in leave_fab().
  --engine().lots.wip_count;
  note_wip_change();
}

void LotMover::apply_pending_action(LotToken &token) {
  // One action is taken per routing. It is copied before the erase, which invalidates the
  // iterator.
  const auto it = pending_lot_actions.lower_bound(token.lot);
  if (it == pending_lot_actions.end() || it->first != token.lot) return;
  const LotAction action = it->second;
  pending_lot_actions.erase(it);
  // Kept equal to whether actions are left, so route() can skip the search for most lots when
  // there are none.
  pending_actions_present = !pending_lot_actions.empty();
  LotStatus &status = engine().lots.status(token.lot);
  if (action.kind == LotAction::Kind::kStore) {
    stored_lots.emplace(token.lot, token);  // an existing entry is kept
    // A stored lot still counts as WIP: the count is not lowered here, and move_lots() does not
    // raise it when the lot returns.
    status.toolset = kLocationStored;
    token = LotToken{};
  } else {
    token.prio = action.prio;
    status.prio = action.prio;
  }
}

void LotMover::deliver() {
  // Most minutes: only lots routed in this minute, already in `delivered`
  // with their statuses written. A tool set given a lot at once keeps its
  // queue for the next minute.
  if (transport_filled.empty()) return;
  transport_filled.for_each([this](std::int32_t t) {
    if (delivered.contains(t)) return;
    TokenQueue &queue = transport[static_cast<std::size_t>(t)];
    routed_toolset_[routed_count_] = static_cast<std::uint8_t>(t);
    const LotToken &box = routed[routed_count_++] = queue.front();
    queue.pop_front();
    if (queue.empty()) transport_filled.erase(t);
    engine().lots.note_step(box.lot, box.step);
    delivered.insert(t);
  });
}

void LotMover::leave_fab() {
  // One lot leaves per call, since lot_outbox holds a single token. Three lots queued together
  // need three calls, and those still waiting count as WIP.
  if (exit_queue.empty()) return;
  lot_outbox = exit_queue.front();
  exit_queue.pop_front();
  engine().loop.transfers.lot_outbox_ready = true;
  --engine().lots.wip_count;
  note_wip_change();
}

}  // namespace tavrin
