// The lot index's table of addresses against the lot map and the status table
// it stands in for: lots sharing a slot, lot numbers below 1, a table that has
// grown past its first size, and lots that left; and the step and toolset of a
// routed lot, kept in the index, as every reader of the status table sees them.
#include "core/lot_index.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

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

// Every way to the status table finds the step and toolset noted last, as if
// they had been written into the status: each case notes them for lot 1 (its
// slot shared with lot 8193) and then reads or changes the table one way.
TEST(LotIndex, StatusTableReadersSeeTheNotedPlace) {
  struct Case {
    const char *what;
    void (*after)(LotIndex &lots);  // between the note and the check
  };
  const std::vector<Case> cases = {
      {"nothing", [](LotIndex &) {}},
      {"the lot sharing the slot", [](LotIndex &lots) { lots.status(8193).prio = 3; }},
      {"the table growing",
       [](LotIndex &lots) {
         for (std::int32_t lot = 2; lot <= 20000; ++lot) lots.record(lot);
       }},
      {"a find of the entry", [](LotIndex &lots) { lots.lot_status.find_entry(1)->prio = 4; }},
      {"a walk", [](LotIndex &lots) { lots.lot_status.for_each([](std::int32_t, auto &) {}); }},
      {"status()", [](LotIndex &lots) { lots.status(1).prio = 5; }},
  };
  for (const Case &c : cases) {
    LotIndex lots;
    lots.status(8193);
    lots.status(1).process = 12;  // lot 1 holds the slot
    lots.note_place(1, -4, 6);
    lots.note_step(1, 4);
    c.after(lots);
    const auto seen = lots.lot_status.find(1);
    ASSERT_TRUE(seen.has_value()) << c.what;
    EXPECT_EQ(seen->step, 4) << c.what;
    EXPECT_EQ(seen->toolset, 6) << c.what;
    EXPECT_EQ(seen->process, 12) << c.what;
    std::int32_t walked = 0;
    lots.lot_status.for_each([&walked](std::int32_t lot, const LotStatus &status) {
      if (lot == 1) walked = status.step * 100 + status.toolset;
    });
    EXPECT_EQ(walked, 406) << c.what;
    EXPECT_EQ(lots.status(1).step, 4) << c.what;
    EXPECT_EQ(lots.lot_status[1].toolset, 6) << c.what;
    // A place noted again after the table was asked is kept anew.
    lots.note_place(1, -9, 2);
    EXPECT_EQ(lots.lot_status.find(1)->step, -9) << c.what;
    EXPECT_EQ(lots.lot_status.find(1)->toolset, 2) << c.what;
  }
}

// The one-look-up note of a routing holds only for a lot whose record and
// status are both filed in its entry, its record in no rework; otherwise it
// changes nothing and the caller goes the long way.
TEST(LotIndex, APlainPlaceIsNotedOnlyBesideAFiledRecordWithoutRework) {
  struct Case {
    const char *what;
    void (*prepare)(LotIndex &lots);  // lot 1's record and status
    bool noted;
  };
  const std::vector<Case> cases = {
      {"both filed",
       [](LotIndex &lots) {
         lots.record(1);
         lots.status(1);
       },
       true},
      {"in rework",
       [](LotIndex &lots) {
         lots.record(1).rw_lot = 9;
         lots.status(1);
       },
       false},
      {"status only", [](LotIndex &lots) { lots.status(1); }, false},
      {"status not filed",
       [](LotIndex &lots) {
         lots.record(1);
         lots.lot_status[1];
       },
       false},
      {"the slot's status taken by another lot",
       [](LotIndex &lots) {
         lots.record(1);
         lots.status(1);
         lots.status(8193);
       },
       false},
  };
  for (const Case &c : cases) {
    LotIndex lots;
    c.prepare(lots);
    std::int32_t *const step = lots.note_plain_place(1, -4, 6);
    EXPECT_EQ(step != nullptr, c.noted) << c.what;
    if (step != nullptr) *step = 4;
    const auto seen = lots.lot_status.find(1);
    ASSERT_TRUE(seen.has_value()) << c.what;
    EXPECT_EQ(seen->step, c.noted ? 4 : LotStatus{}.step) << c.what;
    EXPECT_EQ(seen->toolset, c.noted ? 6 : LotStatus{}.toolset) << c.what;
  }
  // The index's own marker as a tool set code is never kept in the entry.
  LotIndex lots;
  lots.record(1);
  lots.status(1);
  EXPECT_EQ(lots.note_plain_place(1, -2, INT32_MIN), nullptr);
}

// The walk's note tells a lot in no rework by the process it was filed under:
// a lot that went into a rework since (another process, an rw_lot), one never
// filed so, and one whose record or status was filed anew all go the long way.
TEST(LotIndex, TheWalksNoteHoldsOnlyForTheProcessFiledAsWithoutRework) {
  struct Case {
    const char *what;
    void (*after)(LotIndex &lots);  // after lot 1 was filed with process 12
    std::int32_t process;           // of the lot's token at the note
    bool noted;
  };
  const std::vector<Case> cases = {
      {"filed", [](LotIndex &) {}, 12, true},
      {"another process", [](LotIndex &) {}, 13, false},
      {"into a rework",
       [](LotIndex &lots) {
         lots.record(1).rw_lot = 1;
         lots.note_plain_process(1, 12006);
       },
       12006, false},
      {"a process too large to file", [](LotIndex &lots) { lots.note_plain_process(1, 40000); },
       40000, false},
      {"the record filed anew",
       [](LotIndex &lots) {
         lots.forget(lots.lot_map.find(1));
         lots.record(1);
       },
       12, false},
      // Lot 8193 shares lot 1's slot: its record stays there, filed with the
      // same process, when lot 1's status comes back.
      {"the slot's record another lot's",
       [](LotIndex &lots) {
         lots.record(8193);
         lots.status(8193);
         lots.note_plain_process(8193, 12);
         lots.status(1);
       },
       12, false},
  };
  for (const Case &c : cases) {
    LotIndex lots;
    lots.record(1);
    lots.status(1);
    lots.note_plain_process(1, 12);
    c.after(lots);
    std::int32_t *const step = lots.note_plain_place_in_process(1, c.process, -4, 6);
    EXPECT_EQ(step != nullptr, c.noted) << c.what;
    EXPECT_EQ(lots.status(1).toolset, c.noted ? 6 : LotStatus{}.toolset) << c.what;
  }
  // A tool set code beyond what the entry keeps goes to the status itself.
  LotIndex lots;
  lots.status(1);
  lots.note_place(1, -2, 70000);
  EXPECT_EQ(lots.lot_status.find(1)->toolset, 70000);
  EXPECT_EQ(lots.status(1).step, -2);
}

// A lot settled, erased or cleared away takes its noted place with it, and the
// index no longer holds the address of the entry that went.
TEST(LotIndex, NotedPlaceLeavesWithTheStatus) {
  LotIndex lots;
  lots.status(1);
  lots.note_place(1, -3, 7);
  lots.settle(1);
  EXPECT_EQ(lots.lot_status.find_entry(1), nullptr);
  EXPECT_EQ(lots.lot_status.find(1)->step, -3);
  EXPECT_EQ(lots.lot_status.find(1)->toolset, 7);
  // Back as a new full entry, which a note reaches.
  lots.note_step(1, 3);
  EXPECT_EQ(lots.lot_status.find(1)->step, 3);

  lots.status(2);
  lots.note_place(2, -5, 1);
  lots.lot_status.erase(2);
  EXPECT_FALSE(lots.lot_status.contains(2));
  lots.note_place(2, -6, 1);  // a new entry, not the erased one
  EXPECT_EQ(lots.lot_status.find(2)->step, -6);

  lots.status(3);
  lots.note_place(3, -1, 1);
  lots.lot_status.clear();
  EXPECT_TRUE(lots.lot_status.empty());
  lots.note_step(3, 8);
  EXPECT_EQ(lots.lot_status.find(3)->step, 8);
  EXPECT_EQ(lots.lot_status.find(3)->toolset, -9999);
}

// A tool set code that happens to be the index's own marker is written into
// the status, and a moved index brings the noted places along.
TEST(LotIndex, OddToolsetCodesAndMovesKeepTheNotedPlace) {
  LotIndex lots;
  lots.status(1);
  lots.note_place(1, -2, INT32_MIN);
  lots.note_step(1, 2);
  EXPECT_EQ(lots.lot_status.find(1)->step, 2);
  EXPECT_EQ(lots.lot_status.find(1)->toolset, INT32_MIN);

  lots.note_place(1, -7, 3);
  LotIndex moved = std::move(lots);
  EXPECT_EQ(moved.lot_status.find(1)->step, -7);
  moved.note_place(1, -8, 4);
  EXPECT_EQ(moved.lot_status.find(1)->toolset, 4);
  lots = std::move(moved);
  EXPECT_EQ(lots.lot_status.find(1)->step, -8);
  lots.note_step(1, 8);
  EXPECT_EQ(lots.lot_status.find(1)->step, 8);

  // A copy of the status table sees the kept values; a table assigned to the
  // index's own leaves no address of a gone entry behind.
  lots.note_place(1, -5, 9);
  const tavrin::LotStatusTable copy = lots.lot_status;
  EXPECT_EQ(copy.find(1)->step, -5);
  EXPECT_EQ(copy.find(1)->toolset, 9);
  tavrin::LotStatusTable other;
  other[1].process = 44;
  lots.lot_status = other;
  lots.note_step(1, 6);
  EXPECT_EQ(lots.lot_status.find(1)->step, 6);
  EXPECT_EQ(lots.lot_status.find(1)->process, 44);
  EXPECT_EQ(other.find(1)->step, -9999);
}

}  // namespace
}  // namespace core_test
