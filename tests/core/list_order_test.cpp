// ListOrder against the whole-list ordering it stands in for: after every lot
// added, the list kept lot by lot must be exactly what a stable sort by key of
// the previous list plus the new lot gives, with, for the waiting rules, the
// lots past the waiting limit moved to the front in their sorted order. Lots
// leave from the front and from the middle in between, and some arrive having
// waited already (returned to the buffer), as in a tool set.
#include "core/list_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace core_test {
namespace {

using namespace tavrin;

struct Lot {
  double key;
  std::int32_t entered;
};

// The whole-list ordering of `lots` (in list order) at minute `now`.
std::vector<std::int32_t> ordered_whole(const std::vector<std::int32_t> &lots,
                                        const std::map<std::int32_t, Lot> &known, bool waiting_rule,
                                        std::int64_t waited_before) {
  std::vector<std::int32_t> sorted = lots;
  std::stable_sort(sorted.begin(), sorted.end(), [&](std::int32_t a, std::int32_t b) {
    return known.at(a).key < known.at(b).key;
  });
  if (waiting_rule) {
    std::stable_partition(sorted.begin(), sorted.end(),
                          [&](std::int32_t lot) { return known.at(lot).entered < waited_before; });
  }
  return sorted;
}

std::vector<std::int32_t> lots_of(const PrioList &list) {
  std::vector<std::int32_t> lots;
  for (const LotToken &token : list) lots.push_back(token.lot);
  return lots;
}

void follow_random_buffer(bool waiting_rule, std::uint32_t seed) {
  std::mt19937 random(seed);
  PrioList list;
  ListOrder order;
  std::map<std::int32_t, Lot> known;
  const std::int32_t limit = 40;  // the waiting limit in minutes
  std::int32_t next_lot = 1;
  for (std::int32_t now = 0; now < 1200; ++now) {
    const std::int64_t waited_before = std::int64_t{now} - limit;
    // Few distinct keys, so that equal keys are common.
    const double key = static_cast<double>(random() % 6);
    // Now and then a lot comes back that entered long ago.
    const std::int32_t entered =
        random() % 10 == 0 ? std::max(0, now - static_cast<std::int32_t>(random() % 100)) : now;
    const std::int32_t lot = next_lot++;
    known[lot] = {key, entered};
    const std::vector<std::int32_t> before = lots_of(list);
    std::vector<std::int32_t> with_new = before;
    with_new.push_back(lot);
    LotToken token;
    token.lot = lot;
    list.push_back(token);

    if (list.size() >= 2 && order.follows(list)) {
      order.insert(list, key, waiting_rule && entered < waited_before, entered, waiting_rule,
                   waited_before);
    } else {
      // What the tool set does without a follower: order whole and hand it over.
      const std::vector<std::int32_t> sorted =
          ordered_whole(with_new, known, waiting_rule, waited_before);
      PrioList rebuilt;
      std::vector<double> keys;
      std::vector<bool> waited;
      std::vector<std::int32_t> entries;
      for (const std::int32_t l : sorted) {
        LotToken t;
        t.lot = l;
        rebuilt.push_back(t);
        keys.push_back(known.at(l).key);
        waited.push_back(waiting_rule && known.at(l).entered < waited_before);
        if (waiting_rule) entries.push_back(known.at(l).entered);
      }
      list.swap(rebuilt);
      order.rebuild(list, keys, waited, entries);
    }
    ASSERT_EQ(lots_of(list), ordered_whole(with_new, known, waiting_rule, waited_before))
        << "minute " << now << ", seed " << seed;

    // Dispatching: from the front mostly, sometimes from the middle (a batch or
    // a setup choice), less often than lots arrive so that the list grows.
    if (random() % 3 == 0 && !list.empty()) {
      auto node = list.begin();
      if (random() % 2 == 0) std::advance(node, random() % list.size());
      order.forget(list, node);
      list.erase(node);
    }
  }
  EXPECT_GT(list.size(), 300u);
}

TEST(ListOrder, KeepsTheWholeListOrderOfAKeyThatDoesNotChange) {
  for (std::uint32_t seed = 1; seed <= 2; ++seed) follow_random_buffer(false, seed);
}

TEST(ListOrder, KeepsTheWholeListOrderWithLotsPassingTheWaitingLimit) {
  for (std::uint32_t seed = 1; seed <= 2; ++seed) follow_random_buffer(true, seed);
}

TEST(ListOrder, StopsFollowingAListThatLostANodeBehindItsBack) {
  PrioList list;
  ListOrder order;
  for (std::int32_t lot = 1; lot <= 3; ++lot) {
    LotToken token;
    token.lot = lot;
    list.push_back(token);
  }
  order.rebuild(list, {1.0, 2.0, 3.0}, {false, false, false}, {});
  list.pop_back();  // taken out elsewhere, as a priority change from outside does
  order.forget(list, list.begin());
  LotToken token;
  token.lot = 4;
  list.push_back(token);
  EXPECT_FALSE(order.follows(list));
}

}  // namespace
}  // namespace core_test
