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
//
// Routing a lot writes its status's step and toolset, and nothing else of the
// status: the index keeps those two beside the status's address, so that a
// routing touches the index's line and not the status's as well. The status
// table has them written back before anything reads or changes its entries,
// and status() writes them back before it hands an entry out.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/lot_status_table.h"
#include "frame/engine_records.h"
#include "shared/tavrin_records.h"

namespace tavrin {

class LotIndex final : private LotStatusTable::Keeper {
  struct Entry;

 public:
  LotIndex() { lot_status.set_keeper(this); }
  // The status table knows its index by address; the tables move with their
  // nodes, and the addresses are filed anew as they are asked for.
  LotIndex(LotIndex &&other) noexcept {
    lot_status.set_keeper(this);
    *this = std::move(other);
  }
  LotIndex &operator=(LotIndex &&other) noexcept {
    if (&other == this) return *this;
    lot_status = std::move(other.lot_status);  // both indexes' values written back
    lot_map = std::move(other.lot_map);
    wip_count = other.wip_count;
    slots_ = Slots{};
    other.slots_ = Slots{};
    return *this;
  }

  LotMap lot_map;              // one record per lot in the fab
  LotStatusTable lot_status;   // every lot started in the run
  std::int32_t wip_count = 0;  // lots in the fab

  // lot_map[lot]: the record, made when missing.
  // Every step of a lot looks its record and status up a few times: the
  // table's answer is inlined, the map or the status table is asked out of line.
  [[gnu::always_inline]] LotRecord &record(std::int32_t lot) {
    const Entry &entry = slots_.at(lot);
    if (entry.record_lot == lot) return *entry.record;
    return record_from_map(lot);
  }
  // The record, or nullptr when lot_map has none.
  [[gnu::always_inline]] LotRecord *find_record(std::int32_t lot) {
    const Entry &entry = slots_.at(lot);
    if (entry.record_lot == lot) return entry.record;
    return find_record_in_map(lot);
  }
  // lot_status[lot]: the status, made when missing, its step and toolset
  // written back.
  [[gnu::always_inline]] LotStatus &status(std::int32_t lot) {
    Entry &entry = slots_.at(lot);
    if (entry.status_lot == lot) {
      entry.write_back();
      return *entry.status;
    }
    return status_from_table(lot);
  }
  // status(lot).step = step and .toolset = toolset, kept in the index while
  // the lot's status is filed there. Returns where the step is kept, for a
  // change of it before the index or the status table is asked again.
  [[gnu::always_inline]] std::int32_t &note_place(std::int32_t lot, std::int32_t step,
                                                  std::int32_t toolset) {
    Entry &entry = slots_.at(lot);
    if (entry.status_lot == lot && kept_in_entry(toolset)) {
      entry.step = step;
      entry.toolset = static_cast<std::int16_t>(toolset);
      return entry.step;
    }
    LotStatus &made = status(lot);
    made.step = step;
    made.toolset = toolset;
    return made.step;
  }
  // note_place(lot, step, toolset) for a lot whose record and status are both
  // filed in its entry and whose record has no rw_lot (the routing of nearly
  // every lot): one look-up for both. nullptr, and nothing changed, otherwise.
  [[gnu::always_inline]] std::int32_t *note_plain_place(std::int32_t lot, std::int32_t step,
                                                        std::int32_t toolset) {
    if (!kept_in_entry(toolset)) return nullptr;
    return note_plain_place_at_toolset(lot, step, toolset);
  }
  // note_plain_place() for a toolset that is a tool set's number, which is
  // always kept in the entry.
  [[gnu::always_inline]] std::int32_t *note_plain_place_at_toolset(std::int32_t lot,
                                                                   std::int32_t step,
                                                                   std::int32_t toolset) {
    Entry &entry = slots_.at(lot);
    if (entry.record_lot != lot || entry.status_lot != lot || entry.record->rw_lot > 0)
      return nullptr;
    entry.step = step;
    entry.toolset = static_cast<std::int16_t>(toolset);
    return &entry.step;
  }
  // note_plain_place_at_toolset() for a lot whose token has `process`: the
  // entry tells a lot known to be out of any rework by that process alone,
  // without a look at its record (a lot enters a rework with another process,
  // and leaves it with its rw_lot cleared). As the process is filed only for
  // the lot whose record and status both are, and goes as either is filed
  // anew, the status's lot is the one test left. A lot not known so yet gets
  // nullptr; note_plain_process() may then file it.
  [[gnu::always_inline]] std::int32_t *note_plain_place_in_process(std::int32_t lot,
                                                                   std::int32_t process,
                                                                   std::int32_t step,
                                                                   std::int32_t toolset) {
    Entry &entry = slots_.at(lot);
    if (entry.plain_process != process || entry.status_lot != lot) return nullptr;
    entry.step = step;
    entry.toolset = static_cast<std::int16_t>(toolset);
    return &entry.step;
  }
  // Files that the lot, whose token has `process`, is in no rework, when its
  // record and its status are filed in its entry and the record has no rw_lot.
  void note_plain_process(std::int32_t lot, std::int32_t process) {
    Entry &entry = slots_.at(lot);
    if (entry.record_lot == lot && entry.status_lot == lot && entry.record->rw_lot <= 0 &&
        process > kNoProcess && process <= INT16_MAX)
      entry.plain_process = static_cast<std::int16_t>(process);
  }
  // status(lot).step = step.
  [[gnu::always_inline]] void note_step(std::int32_t lot, std::int32_t step) {
    Entry &entry = slots_.at(lot);
    if (entry.status_lot == lot && entry.toolset != kWrittenBack) {
      entry.step = step;
      return;
    }
    status(lot).step = step;
  }
  // Erases the lot's record from lot_map (it must be there).
  void forget(LotMap::iterator record) {
    Entry *const entry = slots_.filed(record->first);
    if (entry != nullptr && entry->record_lot == record->first) entry->file_record(0, nullptr);
    lot_map.erase(record);
  }
  // The lot has left the fab: its status is final and is packed away.
  void settle(std::int32_t lot) { lot_status.settle(lot); }

 private:
  // Entry::toolset of a status whose step and toolset are its own.
  // The entry keeps a toolset above it up to INT16_MAX; the status keeps any other.
  static constexpr std::int16_t kWrittenBack = INT16_MIN;
  static bool kept_in_entry(std::int32_t toolset) {
    return toolset > kWrittenBack && toolset <= INT16_MAX;
  }
  // Entry::plain_process of none. It is no rework's process either (the
  // process times 1000 plus a tool set number below kMaxToolsets never gives
  // it), so a lot whose token has it is in no rework all the same.
  static constexpr std::int16_t kNoProcess = INT16_MIN;

  // A lot's record and status addresses share one entry, so that a step
  // looking up both fetches one cache line of the table, not one in each of
  // two. Each address has its own lot number: they are filed at different
  // times, and either may be missing or belong to another lot of the slot.
  // The status's newest step and toolset are kept here unless `toolset` is
  // kWrittenBack.
  //
  // `plain_process`: the process of the record's lot when its record was last
  // seen with no rw_lot, its status filed here as well, if that fits
  // (kNoProcess: none since the record or the status was filed). Only a
  // rework gives a lot an rw_lot, and it gives the lot's token the process of
  // the rework's run sheet, which is another one: the lot's own process times
  // 1000 plus a tool set (the same only for process 0 at tool set 0, whose
  // rework note writes the 0 the status holds already); the rework's end
  // takes the rw_lot away as it gives the process back. Both it and `toolset`
  // are short, so that the entry stays at 32 bytes.
  struct alignas(32) Entry {
    std::int32_t record_lot = 0;
    std::int32_t status_lot = 0;
    LotRecord *record = nullptr;
    LotStatus *status = nullptr;
    std::int32_t step = 0;
    std::int16_t toolset = kWrittenBack;
    std::int16_t plain_process = kNoProcess;
    void file_record(std::int32_t lot, LotRecord *address) {
      record_lot = lot;
      record = address;
      plain_process = kNoProcess;
    }
    // The status of the lot filed before is written back first.
    void file_status(std::int32_t lot, LotStatus *address) {
      write_back();
      status_lot = lot;
      status = address;
      plain_process = kNoProcess;
    }
    void write_back() {
      if (toolset == kWrittenBack) return;
      status->step = step;
      status->toolset = toolset;
      toolset = kWrittenBack;
    }
  };
  static_assert(sizeof(Entry) == 32, "two entries a cache line");

  void write_back(std::int32_t lot, bool drop) override {
    Entry *const entry = slots_.filed(lot);
    if (entry == nullptr || entry->status_lot != lot) return;
    entry->write_back();
    if (drop) entry->file_status(0, nullptr);
  }
  void write_back_all(bool drop) override { slots_.write_back_all(drop); }

  [[gnu::noinline]] LotRecord &record_from_map(std::int32_t lot) {
    LotRecord &made = lot_map[lot];
    file_record(lot, &made);
    return made;
  }
  [[gnu::noinline]] LotStatus &status_from_table(std::int32_t lot) {
    LotStatus &made = lot_status[lot];
    if (Entry *const entry = slots_.file(lot)) entry->file_status(lot, &made);
    return made;
  }
  [[gnu::noinline]] LotRecord *find_record_in_map(std::int32_t lot) {
    const auto it = lot_map.find(lot);
    if (it == lot_map.end()) return nullptr;
    file_record(lot, &it->second);
    return &it->second;
  }
  void file_record(std::int32_t lot, LotRecord *address) {
    if (Entry *const entry = slots_.file(lot)) entry->file_record(lot, address);
    // Keeps the table at least twice as large as lot_map: an overloaded fab
    // holds more lots than the first size has slots, and looking them up in
    // the map was most of its time. The statuses are filed anew as they are
    // asked for.
    if (lot_map.size() * 2 > slots_.size() && slots_.grow(lot_map.size() * 4)) {
      for (auto &[number, value] : lot_map) {
        if (Entry *const entry = slots_.file(number)) entry->file_record(number, &value);
      }
    }
  }

  // Entries by lot number in a table, each lot in the slot of its number
  // modulo the size: the lots in the fab at one time have numbers close
  // together, so they rarely share a slot, and a lot whose slot another lot took
  // is found in the map or the status table. The table grows with the lots in
  // the fab at one time, not with the lots started.
  class Slots {
   public:
    // The table starts as one empty entry, so that a look-up needs no check of
    // the lot number or of the table: an empty entry holds lot 0 and no
    // address, and no entry ever holds a lot number below 1.
    Entry &at(std::int32_t lot) { return entries_[slot(lot)]; }
    // The entry to file the lot in, or nullptr for a number below 1.
    Entry *file(std::int32_t lot) {
      if (lot <= 0) return nullptr;
      if (entries_.size() < kSlots) resize(kSlots);
      return &entries_[slot(lot)];
    }
    // The entry the lot would be filed in, or nullptr for a number below 1.
    Entry *filed(std::int32_t lot) { return lot <= 0 ? nullptr : &entries_[slot(lot)]; }
    std::size_t size() const { return entries_.size(); }
    void write_back_all(bool drop) {
      for (Entry &entry : entries_) {
        entry.write_back();
        if (drop) entry.file_status(0, nullptr);
      }
    }
    // Doubles the table until it holds `wanted` entries, every entry empty;
    // false when it is that large already.
    bool grow(std::size_t wanted) {
      std::size_t size = entries_.size();
      if (size >= wanted) return false;
      while (size < wanted) size *= 2;
      resize(size);
      return true;
    }

   private:
    static constexpr std::size_t kSlots = 8192;  // the first size
    std::size_t slot(std::int32_t lot) const { return static_cast<std::uint32_t>(lot) & mask_; }
    // Every entry empty, the statuses filed before written back; the size is
    // a power of 2.
    void resize(std::size_t size) {
      write_back_all(false);
      entries_.assign(size, Entry{});
      mask_ = size - 1;
    }
    std::vector<Entry> entries_ = std::vector<Entry>(1);
    std::size_t mask_ = 0;  // entries_.size() - 1
  };

  Slots slots_;
};

}  // namespace tavrin
