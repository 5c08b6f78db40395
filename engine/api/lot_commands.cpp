#include "api/lot_commands.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <string>

#include "api/toolset_records.h"
#include "core/lot_mover.h"
#include "core/lot_starter.h"
#include "frame/engine_state.h"
#include "frame/numeric.h"
#include "frame/reporting.h"
#include "input/run_sheet_loader.h"
#include "stats/running_stats.h"

namespace tavrin {

namespace {

void warn(const std::string &text) {
  report_problem(text, kTitleWarning, Icon::kWarning);
}

std::string lot_text(std::int32_t lot) {
  return "Lot no. " + std::to_string(lot);
}

// Notices of a command reach the console log (unless -no_out) and the host.
void tell(const std::string &text) {
  log_info_line(text);
  send_status(text);
}

void add_pending_action(std::int32_t lot, LotAction action) {
  engine().fab.lot_mover.pending_lot_actions.emplace(lot, action);
  engine().fab.lot_mover.pending_actions_present = true;
}

// Searches the buffer of a tool set in the order 1, 2, 0 for the lot's token;
// returns the class whose list holds it, or -1.
int find_buffered(ToolsetQueue &queue, std::int32_t lot, PrioList::iterator &where) {
  for (int prio : {1, 2, 0}) {
    PrioList &list = queue.prio_lists[static_cast<std::size_t>(prio)];
    where = std::find_if(list.begin(), list.end(),
                         [lot](const LotToken &token) { return token.lot == lot; });
    if (where != list.end()) return prio;
  }
  return -1;
}

std::int32_t entry_step(std::int32_t step) {
  return step == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max()
                                                          : std::abs(step);
}

}  // namespace

std::int32_t find_lot(std::int32_t lot) {
  if (const auto found = engine().lots.lot_status.find(lot)) return found->toolset;
  warn(lot_text(lot) + " not available!");
  return -1;
}

namespace {

// The location of a lot that is still in the fab (a tool set or storage); -1
// after the warning when the lot is unknown or has left the fab.
std::int32_t location_in_fab(std::int32_t lot, const char *left_fab_text) {
  const std::int32_t location = find_lot(lot);
  if (location == -1) return -1;
  if (location > kLocationStored) {
    warn(left_fab_text);
    return -1;
  }
  return location;
}

}  // namespace

int change_prio(std::int32_t lot, std::int32_t prio) {
  const std::int32_t location = location_in_fab(lot, "Lot ready!");
  if (location == -1) return -1;
  if (prio < 0 || prio >= kPrioClasses) {
    warn("Only priority levels 0, 1, 2 are available!");
    return -1;
  }
  if (location == kLocationStored) {
    warn(lot_text(lot) + " is stored.\nPlease retrieve lot before changing priority!");
    return -1;
  }
  const std::string change =
      " has Prio " + std::to_string(prio) + " since " + std::to_string(sim_time);
  PrioList::iterator token;
  ToolsetQueue *const queue = queue_of(location);
  // The lists are changed by hand below, so they must stand in their order.
  if (queue != nullptr) queue->settle_lists();
  const int held_in = queue != nullptr ? find_buffered(*queue, lot, token) : -1;
  if (held_in < 0) {
    // Being processed or transported: the lot mover changes it at its next move.
    add_pending_action(lot, {LotAction::Kind::kSetPrio, prio});
    tell(lot_text(lot) + change);
    return 0;
  }
  if (held_in != prio) {
    PrioList &target = queue->prio_lists[static_cast<std::size_t>(prio)];
    // Moving the node keeps every other token (and the dispatcher's view of the
    // lists) where it is.
    target.splice(target.end(), queue->prio_lists[static_cast<std::size_t>(held_in)], token);
    token->prio = prio;
    if (held_in == 1) token->ready_time = sim_time;
    queue->order_list(prio);
  }
  // The token changed at once, so the status follows at once too.
  engine().lots.lot_status[lot].prio = prio;
  tell("Buffered lot no. " + std::to_string(lot) + change);
  return 0;
}

int store_lot(std::int32_t lot) {
  const std::int32_t location = location_in_fab(lot, "Lot is ready!");
  if (location == -1) return -1;
  if (location == kLocationStored) {
    warn("Lot is already stored!");
    return -1;
  }
  // Stored when its current activity has ended, at its next move.
  add_pending_action(lot, {LotAction::Kind::kStore, 0});
  tell(lot_text(lot) + " is stored at " + std::to_string(sim_time));
  return 0;
}

int retrieve_lot(std::int32_t lot) {
  const std::int32_t location = location_in_fab(lot, "Lot is ready!");
  if (location == -1) return -1;
  if (location != kLocationStored) {
    log_line();
    log_line("Lot already in process!");
    warn("Lot already in process!");
    return -1;
  }
  const auto stored = engine().fab.lot_mover.stored_lots.find(lot);
  if (stored == engine().fab.lot_mover.stored_lots.end()) {
    log_line("Lot " + std::to_string(lot) + " not found !");
    log_line();
    log_line("Could not return lot!");
    report_problem("Could not return lot!", kTitleError, Icon::kWarning);
    return -1;
  }
  engine().fab.lot_mover.returned_lots.push_back(stored->second);
  engine().fab.lot_mover.stored_lots.erase(stored);
  tell(lot_text(lot) + " is is returned for processing at " + std::to_string(sim_time));
  return 0;
}

int load_run_sheet_of_process(std::int32_t process) {
  LotToken token;
  token.process = process;
  return load_run_sheet(token);
}

int load_lot(LoadLotRequest &request) {
  const std::int32_t number = ++engine().fab.lot_starter.lot_counter;
  LotRecord &record = engine().lots.lot_map[number];
  record = LotRecord{};
  record.product = request.product;
  record.attribute = request.attribute;
  record.flow_factor = static_cast<float>(request.flow_tenths * 0.1);

  request.step = entry_step(request.step);
  LotToken token;
  token.lot = number;
  token.process = request.process;
  token.step = request.step;
  token.prio = request.prio;
  token.wafers = request.wafers;
  if (request.keep_start) {
    token.start_time = request.start_time == 0
                           ? 1
                           : saturate_to_int32(static_cast<std::int64_t>(request.start_time) -
                                               request.time_offset);
  }
  if (load_run_sheet(token) != 0) {
    send_lot_text("Loading process failed. Lot is skipped!");
    return -1;  // the lot number stays used
  }
  update_lot_record_after_start(token, record);
  ++engine().lots.wip_count;
  note_wip_change();

  const RunSheetStep step = run_sheet_step(token.process, token.step);
  token.recipe = step.recipe;
  // A step that names no tool set (an end code, a step past the run sheet) or a
  // recipe the tool set does not have leaves the lot in no buffer.
  ToolsetQueue *const target =
      token.recipe >= 0 && token.recipe < kRecipeCount ? queue_of(step.toolset) : nullptr;
  if (target != nullptr && (token.prio < 0 || token.prio >= kPrioClasses)) {
    // A priority no list holds would lose the lot inside the buffer counts; the
    // tool set treats such arrivals the same way.
    log_line("unknown priority " + std::to_string(token.prio) + " in lot no. " +
             std::to_string(number) + ", set to zero");
    token.prio = 0;
  }
  LotStatus &status = engine().lots.lot_status[number];
  status = LotStatus{};
  status.start = 0;
  status.prio = token.prio;
  status.process = token.process;
  status.attribute = record.attribute;
  status.wafers = token.wafers;
  status.step = token.step;
  status.toolset = step.toolset;
  status.rework = 0;
  status.product = record.product;
  status.flow_factor = record.flow_factor;
  status.due = record.due;

  if (target == nullptr) return -1;
  ToolsetQueue &queue = *target;
  ++queue.recipe_count[static_cast<std::size_t>(token.recipe)];
  record.queue_entry_time = sim_time;
  list_push_back(queue.prio_lists[static_cast<std::size_t>(token.prio)], token);
  queue.order_list(token.prio);
  queue.recompute_buffer_length();
  queue.record_buffer_trace();
  ++queue.arrivals;
  return number;
}

}  // namespace tavrin
