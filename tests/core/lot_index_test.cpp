// The lot index's table of addresses against the lot map and the status table
// it stands in for: lots sharing a slot, lot numbers below 1, a table that has
// grown past its first size, and lots that left.
#include "core/lot_index.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace core_test {
namespace {

using tavrin::LotIndex;
using tavrin::LotStatus;

TEST(LotIndex, AnswersAsTheMapAndTheStatusTableDo) {
  LotIndex lots;
  // Nothing is known yet, lot numbers below 1 included.
  for (const std::int32_t lot : {1, 0, -3, 8193}) EXPECT_EQ(lots.find_record(lot), nullptr) << lot;
  // Lots 1 and 8193 share a slot of the first table; 20000 lots make it grow.
  for (std::int32_t lot = 1; lot <= 20000; ++lot) {
    ASSERT_EQ(&lots.record(lot), &lots.lot_map[lot]) << lot;
    ASSERT_EQ(&lots.status(lot), &lots.lot_status[lot]) << lot;
  }
  for (const std::int32_t lot : {1, 8193, 16385, 20000}) {
    EXPECT_EQ(lots.find_record(lot), &lots.lot_map.at(lot)) << lot;
    EXPECT_EQ(&lots.status(lot), &lots.lot_status[lot]) << lot;
  }
  // Records the map holds for numbers below 1 come from the map.
  EXPECT_EQ(lots.find_record(0), nullptr);
  EXPECT_EQ(&lots.record(-3), &lots.lot_map[-3]);
  EXPECT_EQ(lots.find_record(-3), &lots.lot_map[-3]);
  EXPECT_EQ(lots.find_record(0), nullptr);
  // A lot that left is no longer found; the lot sharing its slot still is.
  lots.forget(lots.lot_map.find(8193));
  EXPECT_EQ(lots.find_record(8193), nullptr);
  EXPECT_EQ(lots.find_record(1), &lots.lot_map.at(1));
  EXPECT_EQ(lots.find_record(20001), nullptr);
}

// A lot's record and status share an entry of the table, filed at different
// times: each half may belong to another lot of the slot, and a table that
// grows files the records anew but not the statuses.
TEST(LotIndex, KeepsRecordAndStatusOfLotsSharingASlotApart) {
  LotIndex lots;
  LotStatus &first = lots.status(8193);
  EXPECT_EQ(&lots.record(1), &lots.lot_map[1]);
  EXPECT_EQ(lots.find_record(8193), nullptr);
  EXPECT_EQ(&lots.status(8193), &first);
  LotStatus &second = lots.status(1);
  EXPECT_EQ(&second, lots.lot_status.find_entry(1));
  EXPECT_EQ(&lots.status(8193), &first);
  EXPECT_EQ(&lots.record(8193), &lots.lot_map[8193]);
  EXPECT_EQ(&lots.record(1), &lots.lot_map[1]);

  // Lot 1 leaves: its record and status go, lot 8193's stay found.
  lots.status(1).step = 7;
  lots.record(8193);
  lots.forget(lots.lot_map.find(1));
  lots.settle(1);
  EXPECT_EQ(lots.find_record(1), nullptr);
  EXPECT_EQ(&lots.status(8193), &first);
  EXPECT_EQ(lots.find_record(8193), &lots.lot_map.at(8193));
  // A settled lot asked for again is a new full entry with its status.
  LotStatus &again = lots.status(1);
  EXPECT_EQ(&again, lots.lot_status.find_entry(1));
  EXPECT_EQ(again.step, 7);

  // Growth past the first size: the statuses filed before are asked anew.
  for (std::int32_t lot = 2; lot <= 20000; ++lot) lots.record(lot);
  EXPECT_EQ(&lots.status(8193), &first);
  EXPECT_EQ(&lots.status(1), &again);
  lots.settle(8193);
  EXPECT_EQ(lots.lot_status.find_entry(8193), nullptr);
  LotStatus &back = lots.status(8193);
  EXPECT_EQ(&back, lots.lot_status.find_entry(8193));
  EXPECT_EQ(lots.find_record(8193), &lots.lot_map.at(8193));
}

}  // namespace
}  // namespace core_test
