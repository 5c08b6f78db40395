// The lots of the fab by lot number: the lot map, the lot status table, the
// WIP count, and a direct look-up of records and statuses. The two tables are
// ordered maps (the plug-in and the reports rely on that), and walking them for
// every lot that moves, waits or is dispatched cost more than the simulation
// itself. Map nodes stay where they are until erased, so the index keeps their
// addresses by lot number and falls back to the maps for lots it does not hold.
//
// A record leaves lot_map only through forget(), which the lot output calls.
// Status entries are never removed during a run, and lot 0 (an empty token) is
// never indexed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "frame/engine_records.h"
#include "shared/tavrin_records.h"

namespace tavrin {

class LotIndex {
 public:
  LotMap lot_map;                                // one record per lot in the fab
  std::map<std::int32_t, LotStatus> lot_status;  // every lot started in the run
  std::int32_t wip_count = 0;                    // lots in the fab

  // lot_map[lot]: the record, made when missing.
  LotRecord &record(std::int32_t lot) {
    if (LotRecord *const known = records_.find(lot)) return *known;
    LotRecord &made = lot_map[lot];
    records_.remember(lot, &made);
    return made;
  }
  // The record, or nullptr when lot_map has none.
  LotRecord *find_record(std::int32_t lot) {
    if (LotRecord *const known = records_.find(lot)) return known;
    const auto it = lot_map.find(lot);
    if (it == lot_map.end()) return nullptr;
    records_.remember(lot, &it->second);
    return &it->second;
  }
  // lot_status[lot]: the status, made when missing.
  LotStatus &status(std::int32_t lot) {
    if (LotStatus *const known = statuses_.find(lot)) return *known;
    LotStatus &made = lot_status[lot];
    statuses_.remember(lot, &made);
    return made;
  }
  // Erases the lot's record from lot_map (it must be there).
  void forget(LotMap::iterator record) {
    records_.forget(record->first);
    lot_map.erase(record);
  }

 private:
  // Addresses by lot number in a table of fixed size, each lot in the slot of
  // its number modulo the size: the lots in the fab at one time have numbers
  // close together, so they rarely share a slot, and a lot whose slot another
  // lot took is found in the map. The table does not grow with the lots started.
  template <typename T>
  class Slots {
   public:
    T *find(std::int32_t lot) const {
      if (lot <= 0 || entries_.empty()) return nullptr;
      const Entry &entry = entries_[slot(lot)];
      return entry.lot == lot ? entry.address : nullptr;
    }
    void remember(std::int32_t lot, T *address) {
      if (lot <= 0) return;
      if (entries_.empty()) entries_.resize(kSlots);
      entries_[slot(lot)] = {lot, address};
    }
    void forget(std::int32_t lot) {
      if (lot <= 0 || entries_.empty()) return;
      Entry &entry = entries_[slot(lot)];
      if (entry.lot == lot) entry = Entry{};
    }

   private:
    static constexpr std::size_t kSlots = 8192;
    struct Entry {
      std::int32_t lot = 0;
      T *address = nullptr;
    };
    static std::size_t slot(std::int32_t lot) {
      return static_cast<std::uint32_t>(lot) & (kSlots - 1);
    }
    std::vector<Entry> entries_;
  };

  Slots<LotRecord> records_;
  Slots<LotStatus> statuses_;
};

}  // namespace tavrin
