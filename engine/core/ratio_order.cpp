// Keeping one priority list in critical-ratio order lot by lot (see ratio_order.h).
#include "core/ratio_order.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace tavrin {

namespace {

// Within this many minutes of the present, two due minutes one apart still
// give ratios more than a float rounding apart (a ratio has 24 bits).
constexpr std::int64_t kDueReach = std::int64_t{1} << 22;

}  // namespace

bool RatioOrder::fits(const RatioParts &parts, std::int32_t minute) const {
  // A denominator from 1 to 2^24 keeps the ratios of such due minutes normal
  // numbers; anything else (no number, below 1) is left to the whole sort.
  if (!(parts.denominator >= 1.0f && parts.denominator <= 16777216.0f)) return false;
  const std::int64_t distance = std::int64_t{parts.due} - minute;
  return distance < kDueReach && -distance < kDueReach;
}

void RatioOrder::clear() {
  if (!tracking_ && entries_.empty()) return;
  tracking_ = false;
  unsettled_ = false;
  groups_.clear();
  entries_.clear();
  minutes_.clear();
}

void RatioOrder::add(PrioList::iterator node, const RatioParts &parts) {
  Entry &entry = entries_[&*node];
  entry.node = node;
  entry.parts = parts;
  entry.order = next_order_++;
  entry.joined = static_cast<std::uint32_t>(minutes_.size() - 1);
  groups_[parts.denominator].insert(&entry);
  lowest_due_ = std::min(lowest_due_, parts.due);
}

bool RatioOrder::rebuild(PrioList &list, const std::vector<RatioParts> &parts,
                         std::int32_t minute) {
  clear();
  for (const RatioParts &p : parts)
    if (!fits(p, minute)) return false;
  minutes_.push_back(minute);
  lowest_due_ = std::numeric_limits<std::int32_t>::max();
  std::size_t i = 0;
  for (auto node = list.begin(); node != list.end(); ++node, ++i) add(node, parts[i]);
  tracking_ = true;
  return true;
}

bool RatioOrder::insert(PrioList &list, const RatioParts &parts, std::int32_t minute) {
  // Every known lot must stay within reach too: the one that came due first
  // is the farthest behind.
  if (!fits(parts, minute) || std::int64_t{minute} - lowest_due_ >= kDueReach) return false;
  if (minutes_.size() >= minutes_kept_) restart(list);
  if (minutes_.back() != minute) minutes_.push_back(minute);
  add(std::prev(list.end()), parts);
  unsettled_ = true;
  return true;
}

void RatioOrder::restart(PrioList &list) {
  const PrioList::iterator pending = std::prev(list.end());
  settle(list, pending);
  groups_.clear();
  minutes_.erase(minutes_.begin(), std::prev(minutes_.end()));
  for (auto node = list.begin(); node != pending; ++node) {
    Entry &entry = entries_.at(&*node);
    entry.order = next_order_++;
    entry.joined = 0;
    groups_[entry.parts.denominator].insert(&entry);
  }
}

bool RatioOrder::ahead(const Entry &a, const Entry &b) const {
  const float key_a = ratio_at(a.parts, minutes_.back());
  const float key_b = ratio_at(b.parts, minutes_.back());
  if (key_a != key_b) return key_a < key_b;
  // One denominator: equal ratios mean one due minute, tied at every ordering.
  if (a.parts.denominator != b.parts.denominator) {
    const std::size_t both_in = std::max(a.joined, b.joined);
    for (std::size_t i = minutes_.size() - 1; i-- > both_in;) {
      const float then_a = ratio_at(a.parts, minutes_[i]);
      const float then_b = ratio_at(b.parts, minutes_[i]);
      if (then_a != then_b) return then_a < then_b;
    }
  }
  return a.order < b.order;
}

PrioList::iterator RatioOrder::front(PrioList &list) const {
  if (!unsettled_) return list.begin();
  const Entry *first = nullptr;
  for (const auto &[denominator, group] : groups_)
    if (first == nullptr || ahead(**group.begin(), *first)) first = *group.begin();
  return first != nullptr ? first->node : list.begin();
}

void RatioOrder::settle(PrioList &list, PrioList::iterator before) {
  if (!unsettled_) return;
  unsettled_ = false;
  cursors_.clear();
  for (const auto &[denominator, group] : groups_)
    cursors_.emplace_back(group.begin(), group.end());
  // A merge of the groups; there are few, so the first lots are compared in turn.
  for (std::size_t left = entries_.size(); left > 0; --left) {
    std::size_t best = 0;
    for (std::size_t c = 1; c < cursors_.size(); ++c)
      if (ahead(**cursors_[c].first, **cursors_[best].first)) best = c;
    const Entry &next = **cursors_[best].first;
    list.splice(before, list, next.node);
    if (++cursors_[best].first == cursors_[best].second) {
      cursors_[best] = cursors_.back();
      cursors_.pop_back();
    }
  }
}

void RatioOrder::forget(const PrioList &list, PrioList::iterator node) {
  if (!tracking_) return;
  const auto known = entries_.find(&*node);
  if (entries_.size() != list.size() || known == entries_.end()) {
    clear();
    return;
  }
  const auto group = groups_.find(known->second.parts.denominator);
  group->second.erase(&known->second);
  if (group->second.empty()) groups_.erase(group);
  entries_.erase(known);
}

}  // namespace tavrin
