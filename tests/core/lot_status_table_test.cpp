// The lot status table: settled lots keep their status exactly, in packed
// chunks, and every query sees one table in lot number order.
#include "core/lot_status_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "shared/tavrin_records.h"

namespace {

using tavrin::LotStatus;
using tavrin::LotStatusTable;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

LotStatus status(std::int32_t start, std::int32_t step, std::int32_t toolset, float flow,
                 std::int32_t other = 0) {
  LotStatus s;
  s.start = start;
  s.prio = other % 3;
  s.process = other;
  s.attribute = ~other;
  s.wafers = other ^ 25;
  s.step = step;
  s.toolset = toolset;
  s.rework = other / 7;
  s.product = other / 2;
  s.flow_factor = flow;
  s.due = ~start;  // from kMax to kMin and back: a distance past 32 bits
  return s;
}

::testing::AssertionResult same(const LotStatus &a, const LotStatus &b) {
  // Floats by their bits: a negative zero or a NaN must come back as it went in.
  if (a.start == b.start && a.prio == b.prio && a.process == b.process &&
      a.attribute == b.attribute && a.wafers == b.wafers && a.step == b.step &&
      a.toolset == b.toolset && a.rework == b.rework && a.product == b.product &&
      std::memcmp(&a.flow_factor, &b.flow_factor, sizeof(float)) == 0 && a.due == b.due)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "start " << a.start << "/" << b.start << ", step " << a.step << "/" << b.step
         << ", toolset " << a.toolset << "/" << b.toolset;
}

// Lots on both sides of chunk edges, negative numbers, the ends of the range,
// and values whose differences need all 33 bits.
const std::vector<std::pair<std::int32_t, LotStatus>> kLots = {
    {1, status(0, -300, tavrin::kLocationReady, 5.5f)},
    {2, status(kMax, kMin, kMin, -0.0f, 4)},
    {63, status(kMin, kMax, kMax, std::numeric_limits<float>::quiet_NaN(), -9)},
    {64, status(17, -1, tavrin::kLocationScrap, 1.25f, kMax)},
    {65, status(17, -1, tavrin::kLocationScrap, 1.25f, kMax)},
    {-1, status(-5, 3, 2, 0.1f, kMin)},
    {-64, status(8, 8, 8, 8.0f, 8)},
    {-65, status(9, 9, 9, std::numeric_limits<float>::infinity(), 9)},
    {kMax, status(kMax, kMax, kMax, 1.0f, 1)},
    {kMin, status(kMin, kMin, kMin, -1.0f, -1)},
    {100000, status(525600, -299, tavrin::kLocationReady, 2.0f, 2)},
};

TEST(LotStatusTable, SettledLotsAnswerWithTheirExactStatus) {
  LotStatusTable table;
  for (const auto &[lot, s] : kLots) table[lot] = s;
  for (const auto &[lot, s] : kLots) table.settle(lot);
  EXPECT_EQ(table.settled_count(), kLots.size());
  EXPECT_EQ(table.size(), kLots.size());
  for (const auto &[lot, s] : kLots) {
    SCOPED_TRACE(lot);
    EXPECT_EQ(table.find_entry(lot), nullptr);
    ASSERT_TRUE(table.contains(lot));
    const auto found = table.find(lot);
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(same(*found, s));
  }
  for (const std::int32_t never : {0, 3, 62, 66, -2, -63, kMax - 1, kMin + 1}) {
    EXPECT_FALSE(table.contains(never)) << never;
    EXPECT_FALSE(table.find(never).has_value()) << never;
  }
}

TEST(LotStatusTable, LotsLeavingInAnyOrderKeepTheirNeighboursExact) {
  // Lots of one chunk settle between, before and after lots settled earlier,
  // and some come back and settle again in the middle.
  const std::vector<std::int32_t> order = {140, 130, 191, 128, 160, 129, 150, 131, 190, 155};
  LotStatusTable table;
  std::map<std::int32_t, LotStatus> expected;
  for (const std::int32_t lot : order)
    table[lot] = expected[lot] = status(lot * 1000, -lot, lot % 7, 0.5f * lot, lot * 37);
  for (const std::int32_t lot : order) {
    table.settle(lot);
    for (const auto &[other, s] : expected)
      ASSERT_TRUE(same(*table.find(other), s)) << "lot " << other << " after settling " << lot;
  }
  table[150].step = 9;
  expected[150].step = 9;
  table.settle(150);
  // Two more come back, one of them before the lot packed last, and settle
  // again after and before it.
  table[131].step = 4;
  expected[131].step = 4;
  table[155].step = 5;
  expected[155].step = 5;
  table.settle(155);
  table.settle(131);
  std::vector<std::int32_t> visited;
  table.for_each([&](std::int32_t lot, const LotStatus &s) {
    visited.push_back(lot);
    EXPECT_TRUE(same(s, expected.at(lot))) << lot;
  });
  EXPECT_EQ(visited.size(), expected.size());
  EXPECT_TRUE(std::is_sorted(visited.begin(), visited.end()));
  EXPECT_EQ(table.settled_count(), expected.size());
}

TEST(LotStatusTable, VisitsLiveAndSettledLotsInLotOrder) {
  LotStatusTable table;
  std::map<std::int32_t, LotStatus> expected;
  for (const auto &[lot, s] : kLots) table[lot] = expected[lot] = s;
  // Every other lot settles; the rest stay live between them.
  bool settle = true;
  for (const auto &[lot, s] : expected) {
    if (settle) table.settle(lot);
    settle = !settle;
  }
  std::vector<std::int32_t> visited;
  table.for_each([&](std::int32_t lot, const LotStatus &s) {
    visited.push_back(lot);
    EXPECT_TRUE(same(s, expected.at(lot))) << lot;
  });
  std::vector<std::int32_t> in_order;
  for (const auto &[lot, s] : expected) in_order.push_back(lot);
  EXPECT_EQ(visited, in_order);
}

TEST(LotStatusTable, ASettledLotComesBackWhenItsEntryIsAskedFor) {
  LotStatusTable table;
  for (const std::int32_t lot : {10, 11, 12}) table[lot] = status(lot, -lot, lot, 1.5f, lot);
  for (const std::int32_t lot : {10, 11, 12}) table.settle(lot);

  LotStatus &entry = table[11];
  EXPECT_TRUE(same(entry, status(11, -11, 11, 1.5f, 11)));
  entry.prio = 2;
  EXPECT_EQ(table.find_entry(11), &entry);
  EXPECT_EQ(table.settled_count(), 2u);
  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(table.find(11)->prio, 2);
  // The lots packed beside it are untouched.
  EXPECT_TRUE(same(*table.find(10), status(10, -10, 10, 1.5f, 10)));
  EXPECT_TRUE(same(*table.find(12), status(12, -12, 12, 1.5f, 12)));

  table.settle(11);
  EXPECT_EQ(table.find(11)->prio, 2);
  EXPECT_EQ(table.find_entry(11), nullptr);
}

// A status packed after the last of its chunk is packed against that one as
// kept beside the chunk: the chunk's last lot taken back, a copied table, and
// a chunk emptied and filled again each leave it right.
TEST(LotStatusTable, AStatusPackedAfterTheLastOfItsChunkStaysExact) {
  LotStatusTable table;
  std::map<std::int32_t, LotStatus> expected;
  const auto settle = [&expected](LotStatusTable &t, std::int32_t lot) {
    t[lot] = expected[lot] = status(lot * 100, -lot, lot % 5, 0.25f * lot, lot * 13);
    t.settle(lot);
  };
  for (const std::int32_t lot : {10, 11, 12}) settle(table, lot);
  table[12];  // the last comes back: 11 is the last now
  expected.erase(12);
  settle(table, 13);
  LotStatusTable copy = table;
  settle(copy, 14);
  settle(copy, 12);  // between 11 and 13
  for (const auto &[lot, s] : expected) EXPECT_TRUE(same(*copy.find(lot), s)) << lot;
  // Every lot of the chunk back in the fab: the chunk goes, and a new one
  // starts from nothing.
  for (const std::int32_t lot : {10, 11, 13}) table[lot];
  EXPECT_EQ(table.settled_count(), 0u);
  settle(table, 15);
  settle(table, 16);
  EXPECT_TRUE(same(*table.find(15), expected[15]));
  EXPECT_TRUE(same(*table.find(16), expected[16]));
}

TEST(LotStatusTable, EraseRemovesLiveAndSettledLots) {
  LotStatusTable table;
  for (const std::int32_t lot : {0, 1, 2}) table[lot] = status(lot, 1, 1, 1.0f);
  table.settle(1);
  table.settle(2);
  table.settle(7);  // no entry: nothing to settle
  table.erase(0);
  table.erase(1);
  EXPECT_FALSE(table.contains(0));
  EXPECT_FALSE(table.contains(1));
  EXPECT_FALSE(table.contains(7));
  EXPECT_TRUE(table.contains(2));
  EXPECT_EQ(table.size(), 1u);
  table.erase(2);
  EXPECT_TRUE(table.empty());
  // A number used again starts from a fresh entry.
  EXPECT_TRUE(same(table[2], LotStatus{}));
}

}  // namespace
