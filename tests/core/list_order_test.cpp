// ListOrder against the whole-list ordering it stands in for: after every lot
// added, the list kept lot by lot must be exactly what a stable sort by key of
// the previous list plus the new lot gives, with, for the waiting rules, the
// lots past the waiting limit moved to the front in their sorted order. Lots
// leave from the front and from the middle in between, and some arrive having
// waited already (returned to the buffer), as in a tool set. RatioOrder
// likewise against a stable sort by the critical ratio on every arrival.
#include "core/list_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "core/ratio_order.h"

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

PrioList three_lots() {
  PrioList list;
  for (std::int32_t lot = 1; lot <= 3; ++lot) {
    LotToken token;
    token.lot = lot;
    list.push_back(token);
  }
  return list;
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

// The critical ratio: the list as a stable sort by the ratio at each arrival's
// minute leaves it, read at its first lot between arrivals and settled whole
// now and then. Denominators of small whole numbers and halves and due minutes
// close to the present make equal ratios common, within one denominator and
// across denominators (2/2 == 1/1), and the ratios of two denominators cross
// while the lots wait. `minutes_kept` small: the order is taken over anew often.
void follow_random_ratios(std::uint32_t seed, std::size_t minutes_kept) {
  std::mt19937 random(seed);
  const float denominators[] = {1.0f, 1.5f, 2.0f, 3.0f, 4.0f};
  PrioList list;
  RatioOrder order(minutes_kept);
  std::map<std::int32_t, RatioParts> known;
  std::vector<std::int32_t> expected;  // the list as the whole sorts leave it
  std::int32_t next_lot = 1;
  std::int32_t now = 0;
  while (now < 1500) {
    now += static_cast<std::int32_t>(random() % 3);  // some minutes see two arrivals
    const std::int32_t lot = next_lot++;
    const RatioParts parts{now + static_cast<std::int32_t>(random() % 60) - 20,
                           denominators[random() % 5]};
    known[lot] = parts;
    expected.push_back(lot);
    std::stable_sort(expected.begin(), expected.end(), [&](std::int32_t a, std::int32_t b) {
      return ratio_at(known.at(a), now) < ratio_at(known.at(b), now);
    });
    LotToken token;
    token.lot = lot;
    list.push_back(token);
    if (!order.follows(list) || !order.insert(list, parts, now)) {
      // What the tool set does before it follows a list: sort whole, hand over.
      order.settle(list, list.end());
      PrioList sorted;
      std::vector<RatioParts> sorted_parts;
      for (const std::int32_t l : expected) {
        LotToken t;
        t.lot = l;
        sorted.push_back(t);
        sorted_parts.push_back(known.at(l));
      }
      list.swap(sorted);
      ASSERT_TRUE(order.rebuild(list, sorted_parts, now));
    }

    // With few minutes kept, the list is taken over anew mostly unsettled.
    const std::uint32_t action = random() % (minutes_kept < 100 ? 24 : 8);
    if (action < 3 && !list.empty()) {
      // A dispatch takes the first lot without settling the list.
      const PrioList::iterator first = order.front(list);
      ASSERT_EQ(first->lot, expected.front()) << "minute " << now << ", seed " << seed;
      order.forget(list, first);
      list.erase(first);
      expected.erase(expected.begin());
    } else if (action == 3) {
      // A batch or a setup choice reads the whole list and takes from its middle.
      order.settle(list, list.end());
      ASSERT_EQ(lots_of(list), expected) << "minute " << now << ", seed " << seed;
      const std::size_t at = random() % list.size();
      const auto node = std::next(list.begin(), static_cast<std::ptrdiff_t>(at));
      order.forget(list, node);
      list.erase(node);
      expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  order.settle(list, list.end());
  EXPECT_EQ(lots_of(list), expected) << "seed " << seed;
  EXPECT_GT(list.size(), 200u);
}

TEST(RatioOrder, KeepsTheOrderOfAStableSortByTheRatioOnEveryArrival) {
  for (std::uint32_t seed = 1; seed <= 3; ++seed) follow_random_ratios(seed, 1 << 16);
  for (std::uint32_t seed = 4; seed <= 5; ++seed) follow_random_ratios(seed, 30);
}

TEST(RatioOrder, LeavesRatiosItCannotFollowToTheWholeSort) {
  PrioList list = three_lots();
  RatioOrder order;
  // A denominator below 1 (a lot past its last step), none at all, or a due
  // minute so far off that due minutes one apart round to one ratio.
  const RatioParts unfit[] = {{100, 0.5f},
                              {100, std::numeric_limits<float>::quiet_NaN()},
                              {100 + (1 << 22), 2.0f},
                              {100 - (1 << 22), 2.0f}};
  for (const RatioParts &parts : unfit) {
    EXPECT_FALSE(order.rebuild(list, {{100, 2.0f}, {120, 3.0f}, parts}, 100));
    EXPECT_FALSE(order.follows(list));
    ASSERT_TRUE(order.rebuild(list, {{100, 2.0f}, {120, 3.0f}, {140, 2.0f}}, 100));
    LotToken token;
    token.lot = 4;
    list.push_back(token);
    EXPECT_FALSE(order.insert(list, parts, 100));
    list.pop_back();
  }
  // Every lot known, however long ago it came due, stays within reach.
  ASSERT_TRUE(order.rebuild(list, {{100, 2.0f}, {120, 3.0f}, {140, 2.0f}}, 100));
  LotToken token;
  token.lot = 4;
  list.push_back(token);
  EXPECT_FALSE(order.insert(list, {100 + (1 << 22), 2.0f}, 100 + (1 << 22)));
}

TEST(RatioOrder, StopsFollowingAListThatLostANodeBehindItsBack) {
  PrioList list = three_lots();
  RatioOrder order;
  ASSERT_TRUE(order.rebuild(list, {{10, 1.0f}, {20, 1.0f}, {30, 1.0f}}, 0));
  list.pop_back();
  order.forget(list, list.begin());
  LotToken token;
  token.lot = 4;
  list.push_back(token);
  EXPECT_FALSE(order.follows(list));
}

}  // namespace
}  // namespace core_test
