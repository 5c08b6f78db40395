// The delivered-lot list: every lot read back exactly, in recording order.
#include "stats/finished_lots.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tavrin {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

bool operator==(const FinishedLot &a, const FinishedLot &b) {
  return a.lot == b.lot && a.proc == b.proc && a.prod == b.prod && a.wafers == b.wafers &&
         a.prio == b.prio && a.start == b.start && a.due == b.due && a.stop == b.stop &&
         a.dur == b.dur;
}

TEST(FinishedLots, ReadsBackEveryLotInRecordingOrder) {
  // Lots as a run delivers them, then the ends of the range: jumps of the full
  // 33 bits either way, and a dur that is not stop - start (or is, wrapped).
  const std::vector<FinishedLot> lots = {
      {12, 1, 1, 25, 0, 100, 9000, 5100, 5000},
      {11, 2, 7, 25, 0, 80, 8000, 5102, 5022},
      {13, 1, 1, 24, 2, 250, 9150, 5240, 4990},
      {13, 1, 1, 24, 2, 250, 9150, 5240, 4990},
      {kMax, kMin, kMax, kMin, kMax, kMin, kMax, kMin, kMax},
      {kMin, kMax, kMin, kMax, kMin, kMax, kMin, kMax, kMin},
      {1, 0, 0, 0, 0, kMin, 0, kMax, -1},  // stop - start, wrapped
      {0, 0, 0, 0, 0, 0, 0, 0, 0},
      {-7, -1, -2, -3, -4, -5, -6, -8, 77},
  };
  FinishedLots packed;
  EXPECT_TRUE(packed.empty());
  EXPECT_EQ(packed.begin(), packed.end());
  for (const FinishedLot &lot : lots) {
    packed.push_back(lot);
    EXPECT_TRUE(packed.back() == lot) << lot.lot;
  }
  ASSERT_EQ(packed.size(), lots.size());
  std::size_t index = 0;
  for (const FinishedLot &lot : packed) {
    ASSERT_LT(index, lots.size());
    EXPECT_TRUE(lot == lots[index]) << "lot " << index;
    ++index;
  }
  EXPECT_EQ(index, lots.size());
}

}  // namespace
}  // namespace tavrin
