// Sort keys of the dispatch rules and the printout of a list.
#include <algorithm>
#include <sstream>
#include <utility>
#include <vector>

#include "plugin/dispatcher.h"

namespace brevandil {

// Returns false, leaving length untouched, when the process has no loaded run sheet or the current
// step is its last, so callers set length to 0 beforehand.
bool Dispatcher::next_queue_length(const LotToken &token, std::size_t &length) {
  auto index = process_index.find(token.process);
  if (index == process_index.end() || index->second < 0 ||
      static_cast<std::size_t>(index->second) >= run_sheets.size())
    return false;
  const tavrin::RunSheet &sheet = run_sheets[index->second];
  // Widened before adding, so the largest 32-bit step cannot overflow.
  const std::int64_t next = std::int64_t{token.step} + 1;
  const std::int64_t steps = std::min<std::int64_t>(sheet.step_count, tavrin::kMaxRunSheetSteps);
  if (next < 0 || next >= steps) return false;
  // A marker step has no buffer of its own that could be crowded.
  const std::int32_t next_toolset = sheet.steps[next].toolset;
  length = 0;
  // Marker codes lie outside the tool set indexes and yield true with length 0, unlike a missing
  // step.
  if (next_toolset < 0 || static_cast<std::size_t>(next_toolset) >= queues.size()) return true;
  for (const PrioList *waiting : queues[next_toolset]) length += waiting->size();
  return true;
}

bool Dispatcher::overdue(const LotToken &token) {
  // Strictly greater: with a limit of 720, a lot that has waited 720 minutes is not overdue, one
  // at 721 is.
  return std::int64_t{time} - lot_of(token).queue_entry_time > wait_limit;
}

// Uncrowded lots (key 0) sort to the front, so congestion_control need only read the first lot's
// mark to learn whether any lot may go. A lot without a next step counts as not crowded; 9 waiting
// lots give key 0, 10 give 1.
std::int64_t Dispatcher::crowding_key(const LotToken &token) {
  std::size_t length = 0;
  const bool crowded = next_queue_length(token, length) && length >= kCrowdedQueueLength;
  lot_of(token).dispatch_mark = crowded ? kMarkCrowded : kMarkNotCrowded;
  return crowded ? 1 : 0;
}

std::int64_t Dispatcher::next_queue_key(const LotToken &token) {
  // Lots on their last step get 1, ahead of the smallest key for a further step, 2 for an empty
  // queue.
  if (std::int64_t{token.step} + 1 >= lot_of(token).step_count) return 1;
  std::size_t length = 0;
  next_queue_length(token, length);
  return static_cast<std::int64_t>(length) + 2;
}

std::int64_t Dispatcher::overdue_key(const LotToken &token) {
  return overdue(token) ? 0 : 1;
}

std::int64_t Dispatcher::attribute_key(const LotToken &token) {
  return lot_of(token).attribute;
}

std::int64_t Dispatcher::slack_key(const LotToken &token) {
  LotRecord &lot = lot_of(token);
  // Raw process time still ahead after the current step: the whole run sheet's
  // less what the steps up to the current one take.
  std::int64_t done = 0;
  auto times = process_times.find(token.process);
  if (times != process_times.end() && token.step >= 0 &&
      static_cast<std::size_t>(token.step) < times->second.size())
    done = times->second[token.step];
  // With due 5000, time 3000, raw time 1500 and 600 done, slack is 1100. If no times are found,
  // done stays 0 and the whole raw time counts as still ahead.
  const std::int64_t slack = std::int64_t{lot.due} - time - lot.raw_process_time + done;
  lot.dispatch_mark = static_cast<std::int32_t>(slack);
  return slack;
}

// Each key is computed once, before any node moves, so keys that write marks do so once per token.
// Stability lets callers chain sorts, the last key being the dominant one.
void Dispatcher::sort_list(PrioList &list, std::int64_t (Dispatcher::*key)(const LotToken &)) {
  std::vector<std::pair<std::int64_t, PrioList::iterator>> order;
  order.reserve(list.size());
  for (auto it = list.begin(); it != list.end(); ++it) order.emplace_back((this->*key)(*it), it);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  // Moving every node to the back in key order reorders the engine's own list
  // without copying or reallocating a token.
  for (const auto &entry : order) list.splice(list.end(), list, entry.second);
}

std::string Dispatcher::printout(const PrioList &list, ValueColumn column) {
  auto value = [&](const LotToken &token) {
    const LotRecord &lot = lot_of(token);
    // Marks are those left by crowding_key or slack_key in this consultation; overdue_key leaves
    // them alone.
    return column == ValueColumn::kAttribute ? lot.attribute : lot.dispatch_mark;
  };
  std::ostringstream text;
  text << "\nPrintout of prio " << prio << " list at " << time << ".\n";
  for (const LotToken &token : list) text << token.lot << "   " << value(token) << '\n';
  if (!list.empty()) {
    const LotToken &first = list.front();
    text << "Lot " << first.lot << " with attribute " << value(first) << " and waiting time "
         << std::int64_t{time} - lot_of(first).queue_entry_time
         << " is ready for process in toolset " << toolset << ".\n";
  }
  text << '\n';
  return text.str();
}

}  // namespace brevandil
