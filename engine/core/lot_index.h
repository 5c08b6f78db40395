// Direct look-up of a lot's record and status by lot number. The lot map and the
// status table are ordered maps (the plug-in and the reports rely on that), and
// walking them for every lot that moves, waits or is dispatched cost more than
// the simulation itself. Map nodes stay where they are until erased, so the
// index keeps their addresses in tables indexed by lot number and falls back to
// the maps for numbers outside them.
//
// A record leaves lot_map only through forget(), which the lot output calls; a
// fresh index (FabState::create, or a new FabState) starts empty. Status entries
// are never removed during a run, and lot 0 (an empty token) is never indexed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame/engine_state.h"
#include "shared/tavrin_records.h"

namespace tavrin {

class LotIndex {
 public:
  // lot_map[lot]: the record, made when missing.
  LotRecord &record(std::int32_t lot) {
    if (LotRecord *const known = cached(records_, lot)) return *known;
    LotRecord &made = lot_map[lot];
    remember(records_, lot, &made);
    return made;
  }
  // The record, or nullptr when lot_map has none.
  LotRecord *find_record(std::int32_t lot) {
    if (LotRecord *const known = cached(records_, lot)) return known;
    const auto it = lot_map.find(lot);
    if (it == lot_map.end()) return nullptr;
    remember(records_, lot, &it->second);
    return &it->second;
  }
  // lot_status[lot]: the status, made when missing.
  LotStatus &status(std::int32_t lot) {
    if (LotStatus *const known = cached(statuses_, lot)) return *known;
    LotStatus &made = lot_status[lot];
    remember(statuses_, lot, &made);
    return made;
  }
  // Erases the lot's record from lot_map (it must be there).
  void forget(LotMap::iterator record) {
    const std::int32_t lot = record->first;
    if (indexed(records_, lot)) records_[static_cast<std::size_t>(lot)] = nullptr;
    lot_map.erase(record);
  }

 private:
  // Lot numbers above this go to the maps (hosts may load lots with any number).
  static constexpr std::int32_t kMaxIndexedLot = 1 << 20;

  template <typename T>
  static bool indexed(const std::vector<T *> &table, std::int32_t lot) {
    return lot > 0 && static_cast<std::size_t>(lot) < table.size();
  }
  template <typename T>
  static T *cached(const std::vector<T *> &table, std::int32_t lot) {
    return indexed(table, lot) ? table[static_cast<std::size_t>(lot)] : nullptr;
  }
  template <typename T>
  static void remember(std::vector<T *> &table, std::int32_t lot, T *entry) {
    if (lot <= 0 || lot > kMaxIndexedLot) return;
    const auto at = static_cast<std::size_t>(lot);
    if (at >= table.size()) table.resize(std::max(at + 1, 2 * table.size()), nullptr);
    table[at] = entry;
  }

  std::vector<LotRecord *> records_;
  std::vector<LotStatus *> statuses_;
};

}  // namespace tavrin
