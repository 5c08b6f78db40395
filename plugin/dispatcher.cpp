#include "plugin/dispatcher.h"

#include <exception>
#include <iostream>

namespace brevandil {

namespace {

// What an unregistered tool set's lists look like: nothing waiting.
const PrioList &no_lots() {
  static const PrioList empty;
  return empty;
}

void announce(const char *text) {
  std::cout << text << std::endl;
}

}  // namespace

Dispatcher::Dispatcher() {
  empty_queues.fill(&no_lots());
}

Dispatcher::~Dispatcher() = default;

bool Dispatcher::ToolsetsLoaded(tavrin::ToolsetRows &toolset_rows, int &, int &required) {
  try {
    required_values = required;
    toolset_count = static_cast<int>(toolset_rows.size());
    rows = toolset_rows;
    queues.insert(queues.end(), toolset_rows.size(), empty_queues);
  } catch (const std::exception &) {
    return false;
  }
  announce("Dispatcher: Toolsets loaded");
  return true;
}

bool Dispatcher::DataLoaded(int &use_start_minute, int &sptf_wait) {
  use_start = use_start_minute;
  wait_limit = sptf_wait;
  announce("Dispatcher: Data loaded");
  return true;
}

bool Dispatcher::SetQueue(PrioList &list, int &toolset_index, int &prio_class) {
  if (toolset_index < 0 || static_cast<std::size_t>(toolset_index) >= queues.size() ||
      prio_class < 0 || prio_class >= kPrioClasses)
    return false;
  queues[toolset_index][prio_class] = &list;
  return true;
}

int Dispatcher::Dispatch(int &toolset_number, int & /*time: the rules use SetTime's minute*/,
                         int &dispatch_type, int &prio_class, PrioList &list, LotMap &engine_lots) {
  try {
    // Only the listed lots are ever looked at, so only they are copied; a lot
    // the engine does not know gets a default record here, as in a full copy.
    lots.clear();
    for (const LotToken &token : list) {
      auto found = engine_lots.find(token.lot);
      if (found != engine_lots.end()) lots.insert(*found);
    }
    prio = prio_class;
    toolset = toolset_number;
    // Only the text of the current consultation is of interest; clearing it
    // keeps it from growing for the whole run.
    diagnostics.str({});
    return dispatch_rule(dispatch_type, list);
  } catch (const std::exception &) {
    return kNoAction;
  }
}

int Dispatcher::dispatch_rule(int dispatch_type, PrioList &list) {
  if (list.empty()) return kNoAction;
  if (dispatch_type == kCongestionControl) return congestion_control(list);
  if (list.size() == 1) return kNoAction;
  switch (dispatch_type) {
    case kAttributeOrder:
      // Overdue lots first, each group in attribute order.
      sort_list(list, &Dispatcher::attribute_key);
      sort_list(list, &Dispatcher::overdue_key);
      message = printout(list, ValueColumn::kAttribute);
      return kPrintList;
    case kShortestNextQueue:
      // The engine prints the message after this answer; describe the new order
      // rather than leave the text of an earlier consultation there.
      sort_list(list, &Dispatcher::next_queue_key);
      message = printout(list, ValueColumn::kAttribute);
      return kPrintMessage;
    case kLeastSlack:
      sort_list(list, &Dispatcher::slack_key);
      message = printout(list, ValueColumn::kMark);
      return kPrintMessage;
    default:
      diagnostics << "Dispatch type " << dispatch_type << " is currently not available!\n";
      return kNoAction;
  }
}

int Dispatcher::congestion_control(PrioList &list) {
  if (list.size() > 1) {
    sort_list(list, &Dispatcher::crowding_key);
  } else {
    crowding_key(list.front());
  }
  if (lot_of(list.front()).dispatch_mark == kMarkNotCrowded) {
    message = printout(list, ValueColumn::kMark);
    return kPrintMessage;
  }
  // Every lot goes to a crowded tool set: only one that has waited too long may.
  if (list.size() == 1) return kHold;
  sort_list(list, &Dispatcher::overdue_key);
  if (!overdue(list.front())) return kHold;
  message = printout(list, ValueColumn::kMark);
  return kPrintMessage;
}

int Dispatcher::RunsheetLoaded(tavrin::RunSheetTable &engine_run_sheets,
                               tavrin::ProcessIndex &engine_process_index,
                               tavrin::ProcessTimes &engine_process_times) {
  try {
    run_sheets = engine_run_sheets;
    process_index = engine_process_index;
    process_times = engine_process_times;
  } catch (const std::exception &) {
    // Keep the rules on a consistent view: no run sheet rather than half of them.
    run_sheets.clear();
    process_index.clear();
    process_times.clear();
  }
  announce("Dispatcher: New runsheet loaded");
  return 0;
}

bool Dispatcher::SetTime(int &minute) {
  time = minute;
  return true;
}

bool Dispatcher::Reserved() {
  return false;
}

const char *Dispatcher::MessageText() {
  return message.c_str();
}

}  // namespace brevandil
