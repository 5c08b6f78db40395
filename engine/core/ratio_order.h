// The critical-ratio order of one priority list, kept lot by lot. A lot's ratio
// (due - minute) / denominator changes with the minute, so the whole-list
// ordering (a stable sort by the ratio on every arrival, equal ratios in the
// list's previous order) can move any lot. What stays put: lots of one
// denominator always compare as their due minutes do (their ratios differ by
// a constant, far above the float rounding while the due minutes lie within
// 2^22 minutes of the present), and lots of one denominator and one due minute
// tie for ever and keep the order they came in. So each denominator keeps its
// lots in one ordered set, and the order of the list is the merge of these
// sets by the ratio at the last ordering. Two lots of different denominators
// with equal ratios stand in the order the last ordering in which their ratios
// differed gave them, found by going back through the minutes of the orderings
// both lots took part in; if there was none, in the order they came.
//
// The list itself is put in this order only when something reads it beyond
// its first lot (settle); the first lot is found from the sets' first lots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "shared/tavrin_records.h"

namespace tavrin {

// The parts of a lot's critical ratio that stay while it waits.
struct RatioParts {
  std::int32_t due = 0;
  float denominator = 1.0f;
};

// The lot's ratio at `minute`, as the dispatch rule computes it.
inline float ratio_at(const RatioParts &parts, std::int32_t minute) {
  return static_cast<float>(static_cast<float>(parts.due - minute) / parts.denominator);
}

class RatioOrder {
 public:
  // `minutes_kept`: how many ordering minutes are remembered before the list
  // is settled and taken over anew, which forgets them.
  explicit RatioOrder(std::size_t minutes_kept = std::size_t{1} << 16)
      : minutes_kept_(minutes_kept) {}

  // Whether the list is known node by node apart from its last node, which
  // insert() is about to place.
  bool follows(const PrioList &list) const {
    return tracking_ && entries_.size() + 1 == list.size();
  }
  // Whether the list's nodes stand in another order than the one kept here.
  bool unsettled() const { return unsettled_; }

  // Takes over a list just ordered in full at `minute`; parts[i] belongs to
  // the i-th node. False (and nothing kept) when a lot's ratio cannot be
  // followed: see fits().
  bool rebuild(PrioList &list, const std::vector<RatioParts> &parts, std::int32_t minute);

  // Places the list's last node, of `parts`, as an ordering at `minute` would.
  // False when the lot cannot be followed; the caller then settles the list
  // and sorts it whole.
  bool insert(PrioList &list, const RatioParts &parts, std::int32_t minute);

  // The node the last ordering put first (the list must not be empty).
  PrioList::iterator front(PrioList &list) const;

  // Puts the known nodes in order before `before` (the list's end, or the one
  // node insert() has not placed yet).
  void settle(PrioList &list, PrioList::iterator before);

  // Before `node` leaves the list: drops it, or stops following the list when
  // it changed behind this object's back.
  void forget(const PrioList &list, PrioList::iterator node);

  // The list is no longer known node by node.
  void clear();

 private:
  struct Entry {
    PrioList::iterator node;
    RatioParts parts;
    std::uint64_t order = 0;   // when it came: the order of lots that always tied
    std::uint32_t joined = 0;  // index in minutes_ of the first ordering it took part in
  };
  struct ByDue {
    bool operator()(const Entry *a, const Entry *b) const {
      return a->parts.due != b->parts.due ? a->parts.due < b->parts.due : a->order < b->order;
    }
  };
  using Group = std::set<const Entry *, ByDue>;

  // Whether lots of `parts` can be followed from `minute` on: a denominator of
  // at least 1 and a due minute close enough for distinct due minutes to give
  // distinct ratios.
  bool fits(const RatioParts &parts, std::int32_t minute) const;
  // Whether `a` stands before `b` after the last ordering.
  bool ahead(const Entry &a, const Entry &b) const;
  void add(PrioList::iterator node, const RatioParts &parts);
  // Settles the list apart from its last node and takes the order over as
  // the only one remembered: what lots of equal ratios were given by older
  // orderings is then their place in the list.
  void restart(PrioList &list);

  std::size_t minutes_kept_;
  bool tracking_ = false;
  bool unsettled_ = false;
  std::unordered_map<const LotToken *, Entry> entries_;
  std::map<float, Group> groups_;      // by denominator
  std::vector<std::int32_t> minutes_;  // the distinct minutes of the orderings, oldest first
  std::int32_t lowest_due_ = 0;        // of every lot taken in since the last rebuild
  std::uint64_t next_order_ = 0;
  std::vector<std::pair<Group::const_iterator, Group::const_iterator>> cursors_;  // settle()
};

}  // namespace tavrin
