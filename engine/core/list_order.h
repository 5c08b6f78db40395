// The order of one priority list kept up to date lot by lot, for the rules
// whose key does not change while a lot waits. A full ordering (stable sort by
// key, then, for the waiting rules, the lots past the waiting limit moved to the
// front in their sorted order) leaves the list as two runs, each sorted by key
// with equal keys in the order they came: the lots past the limit, then the
// others. Adding one lot to such a list and ordering it again only moves the
// lots that passed the limit since into the first run and puts the new lot after
// the equal keys of its run, which is what this does in logarithmic time instead
// of sorting the whole list again.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "shared/tavrin_records.h"

namespace tavrin {

class ListOrder {
 public:
  // Whether the list is known node by node: the last ordering went through this
  // object and the list lost nodes only through forget() since, except for the
  // one node at its end that insert() is about to place.
  bool follows(const PrioList &list) const { return tracking_ && nodes_.size() + 1 == list.size(); }

  // Takes over a list just ordered in full; keys[i] and waited[i] belong to the
  // i-th node.
  void rebuild(PrioList &list, const std::vector<double> &keys, const std::vector<bool> &waited,
               const std::vector<std::int32_t> &entry_times);

  // Moves the lots that passed the waiting limit (entered before `waited_before`)
  // to the end of the first run, then places the list's last node, of key `key`,
  // in the first run (`waited`) or the second. `waiting_rule` false: one run.
  void insert(PrioList &list, double key, bool waited, std::int32_t entry_time, bool waiting_rule,
              std::int64_t waited_before);

  // Before `node` leaves the list outside insert(): drops it, or stops
  // following the list when it changed behind this object's back.
  void forget(const PrioList &list, PrioList::iterator node);

  // The list is no longer known node by node; the next ordering sorts it whole.
  void clear();

 private:
  struct Entry;
  using Run = std::multimap<double, Entry>;
  using EntryIndex = std::multimap<std::int32_t, Run::iterator>;
  struct Entry {
    PrioList::iterator node;
    std::uint64_t order = 0;          // when it joined its run: equal keys keep this order
    EntryIndex::iterator entry_link;  // in by_entry_ while `linked`
    bool linked = false;
    bool first_run = false;
  };

  // Files a node under its key after the equal keys of its run and moves it in
  // the list to match; `run_end` is the node the run ends before.
  Run::iterator place(PrioList &list, Run &run, double key, Entry entry,
                      PrioList::iterator run_end);
  void drop(Run::iterator where);
  // Where the first run ends while `pending` waits at the list's end.
  PrioList::iterator first_run_end(PrioList::iterator pending) const;

  bool tracking_ = false;
  Run waited_;           // the first run: past the waiting limit
  Run waiting_;          // the second run
  EntryIndex by_entry_;  // second run by the minute the lots entered the buffer
  std::unordered_map<const LotToken *, Run::iterator> nodes_;
  std::uint64_t next_order_ = 0;
  std::vector<Run::iterator> promoted_;  // reused while moving lots to the first run
};

}  // namespace tavrin
