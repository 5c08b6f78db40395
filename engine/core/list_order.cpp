// Keeping one priority list in rule order lot by lot (see list_order.h).
#include "core/list_order.h"

#include <algorithm>
#include <iterator>

namespace tavrin {

// Returns at once when nothing is followed, which makes the call from rebuild() cheap on an
// untracked list. next_order_ is not reset, so order numbers stay unique for the life of the
// object.
void ListOrder::clear() {
  if (!tracking_ && nodes_.empty()) return;
  tracking_ = false;
  waited_.clear();
  waiting_.clear();
  by_entry_.clear();
  nodes_.clear();
}

// An empty entry_times stands for a rule without waiting limit: by_entry_ then stays empty.
void ListOrder::rebuild(PrioList &list, const std::vector<double> &keys,
                        const std::vector<bool> &waited,
                        const std::vector<std::int32_t> &entry_times) {
  clear();
  std::size_t i = 0;
  for (auto node = list.begin(); node != list.end(); ++node, ++i) {
    Entry entry;
    entry.node = node;
    entry.order = next_order_++;
    entry.first_run = waited[i];
    Run &run = entry.first_run ? waited_ : waiting_;
    // The list is sorted within each run, so every node goes to its run's end.
    const Run::iterator filed = run.emplace_hint(run.end(), keys[i], entry);
    if (!entry.first_run && !entry_times.empty()) {
      filed->second.entry_link = by_entry_.emplace(entry_times[i], filed);
      filed->second.linked = true;
    }
    // The key is the address of the token inside its list node. splice() moves nodes without
    // copying them, so address and iterator stay valid while the list is reordered.
    nodes_.emplace(&*node, filed);
  }
  tracking_ = true;
}

PrioList::iterator ListOrder::first_run_end(PrioList::iterator pending) const {
  return waiting_.empty() ? pending : waiting_.begin()->second.node;
}

ListOrder::Run::iterator ListOrder::place(PrioList &list, Run &run, double key, Entry entry,
                                          PrioList::iterator run_end) {
  // upper_bound() finds the first larger key, so equal keys stay in order of arrival: with keys 3,
  // 5, 5, 8 a new 5 goes before the 8.
  const Run::iterator after = run.upper_bound(key);
  list.splice(after != run.end() ? after->second.node : run_end, list, entry.node);
  const Run::iterator filed = run.emplace_hint(after, key, entry);
  nodes_[&*entry.node] = filed;
  return filed;
}

void ListOrder::drop(Run::iterator where) {
  Entry &entry = where->second;
  // The link is read and erased first, because erasing the run's node destroys the entry that
  // holds it.
  if (entry.linked) by_entry_.erase(entry.entry_link);
  (entry.first_run ? waited_ : waiting_).erase(where);
}

void ListOrder::insert(PrioList &list, double key, bool waited, std::int32_t entry_time,
                       bool waiting_rule, std::int64_t waited_before) {
  // The new lot must already be appended to the list.
  const PrioList::iterator pending = std::prev(list.end());
  if (waiting_rule) {
    // Lots that passed the limit join the first run in their order in the second.
    promoted_.clear();
    // by_entry_ is sorted by minute, so the walk stops at the first lot within the limit. With
    // waited_before 100, lots entered at 98 and 99 are promoted and one entered at 100 is not.
    for (auto it = by_entry_.begin(); it != by_entry_.end() && it->first < waited_before;
         it = by_entry_.erase(it))
      promoted_.push_back(it->second);
    // The lots were collected by entry minute, but the first run needs them by key.
    std::sort(promoted_.begin(), promoted_.end(), [](Run::iterator a, Run::iterator b) {
      return a->first != b->first ? a->first < b->first : a->second.order < b->second.order;
    });
    for (const Run::iterator from : promoted_) {
      const double promoted_key = from->first;
      Entry entry = from->second;
      // Key and entry are copied above because this invalidates `from`. Erasing before place()
      // also makes first_run_end() answer with a lot still filed in the second run.
      waiting_.erase(from);
      entry.first_run = true;
      entry.linked = false;
      place(list, waited_, promoted_key, entry, first_run_end(pending));
    }
  }
  Entry entry;
  entry.node = pending;
  entry.order = next_order_++;
  entry.first_run = waited;
  if (waited) {
    place(list, waited_, key, entry, first_run_end(pending));
    return;
  }
  const Run::iterator filed = place(list, waiting_, key, entry, list.end());
  if (waiting_rule) {
    filed->second.entry_link = by_entry_.emplace(entry_time, filed);
    filed->second.linked = true;
  }
}

void ListOrder::forget(const PrioList &list, PrioList::iterator node) {
  if (!tracking_) return;
  const auto known = nodes_.find(&*node);
  // The node is still in the list here, so both sizes must agree. If not, following stops and the
  // next ordering has to sort the whole list.
  if (nodes_.size() != list.size() || known == nodes_.end()) {
    clear();
    return;
  }
  drop(known->second);
  nodes_.erase(known);
}

}  // namespace tavrin
