// The lots of the fab by lot number: the lot map, the lot status table, the
// WIP count, and a direct look-up of records and statuses. The two tables are
// ordered (the plug-in and the reports rely on that), and walking them for
// every lot that moves, waits or is dispatched cost more than the simulation
// itself. Map nodes stay where they are until erased, so the index keeps their
// addresses by lot number and falls back to the tables for lots it does not
// hold.
//
// A record leaves lot_map only through forget(), and a status entry is packed
// away only through settle(); the lot output calls both as a lot leaves the
// fab. Lot 0 (an empty token) is never indexed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "core/lot_status_table.h"
#include "frame/engine_records.h"
#include "shared/tavrin_records.h"

namespace tavrin {

class LotIndex {
 public:
  LotMap lot_map;              // one record per lot in the fab
  LotStatusTable lot_status;   // every lot started in the run
  std::int32_t wip_count = 0;  // lots in the fab

  // lot_map[lot]: the record, made when missing.
  // Every step of a lot looks its record and status up a few times: the
  // table's answer is inlined, the map or the status table is asked out of line.
  [[gnu::always_inline]] LotRecord &record(std::int32_t lot) {
    if (LotRecord *const known = records_.find(lot)) return *known;
    return record_from_map(lot);
  }
  // The record, or nullptr when lot_map has none.
  [[gnu::always_inline]] LotRecord *find_record(std::int32_t lot) {
    if (LotRecord *const known = records_.find(lot)) return known;
    return find_record_in_map(lot);
  }
  // lot_status[lot]: the status, made when missing.
  [[gnu::always_inline]] LotStatus &status(std::int32_t lot) {
    if (LotStatus *const known = statuses_.find(lot)) return *known;
    return status_from_table(lot);
  }
  // Erases the lot's record from lot_map (it must be there).
  void forget(LotMap::iterator record) {
    records_.forget(record->first);
    lot_map.erase(record);
  }
  // The lot has left the fab: its status is final and is packed away.
  void settle(std::int32_t lot) {
    statuses_.forget(lot);
    lot_status.settle(lot);
  }

 private:
  [[gnu::noinline]] LotRecord &record_from_map(std::int32_t lot) {
    LotRecord &made = lot_map[lot];
    records_.remember(lot, &made);
    records_.fit(lot_map);
    return made;
  }
  [[gnu::noinline]] LotStatus &status_from_table(std::int32_t lot) {
    LotStatus &made = lot_status[lot];
    statuses_.remember(lot, &made);
    return made;
  }
  [[gnu::noinline]] LotRecord *find_record_in_map(std::int32_t lot) {
    const auto it = lot_map.find(lot);
    if (it == lot_map.end()) return nullptr;
    records_.remember(lot, &it->second);
    records_.fit(lot_map);
    return &it->second;
  }

  // Addresses by lot number in a table, each lot in the slot of its number
  // modulo the size: the lots in the fab at one time have numbers close
  // together, so they rarely share a slot, and a lot whose slot another lot took
  // is found in the map. The table grows with the lots in the fab at one time
  // (fit), not with the lots started.
  template <typename T>
  class Slots {
   public:
    // The table starts as one empty entry, so that a look-up needs no check of
    // the lot number or of the table: an empty entry holds lot 0 and no
    // address, and no entry ever holds a lot number below 1.
    T *find(std::int32_t lot) const {
      const Entry &entry = entries_[slot(lot)];
      return entry.lot == lot ? entry.address : nullptr;
    }
    void remember(std::int32_t lot, T *address) {
      if (lot <= 0) return;
      if (entries_.size() < kSlots) resize(kSlots);
      entries_[slot(lot)] = {lot, address};
    }
    // Keeps the table at least twice as large as `map`, whose entries it
    // files again when it grows: an overloaded fab holds more lots than the
    // first size has slots, and looking them up in the map was most of its time.
    template <typename Map>
    void fit(Map &map) {
      if (map.size() * 2 <= entries_.size()) return;
      std::size_t size = entries_.size();
      while (size < map.size() * 4) size *= 2;
      resize(size);
      for (auto &[lot, value] : map) remember(lot, &value);
    }
    void forget(std::int32_t lot) {
      if (lot <= 0) return;
      Entry &entry = entries_[slot(lot)];
      if (entry.lot == lot) entry = Entry{};
    }

   private:
    static constexpr std::size_t kSlots = 8192;  // the first size
    struct Entry {
      std::int32_t lot = 0;
      T *address = nullptr;
    };
    std::size_t slot(std::int32_t lot) const { return static_cast<std::uint32_t>(lot) & mask_; }
    // Every entry empty; the size is a power of 2.
    void resize(std::size_t size) {
      entries_.assign(size, Entry{});
      mask_ = size - 1;
    }
    std::vector<Entry> entries_ = std::vector<Entry>(1);
    std::size_t mask_ = 0;  // entries_.size() - 1
  };

  Slots<LotRecord> records_;
  Slots<LotStatus> statuses_;
};

}  // namespace tavrin
