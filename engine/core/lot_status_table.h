// The status of every lot started in the run, by lot number. Lots in the fab
// have a full entry that the engine changes as they move; a lot that has left
// the fab is settled: its status is final and kept packed (packed_fields.h) in
// chunks of 64 lot numbers, a few bytes a lot, so that a run of many years does
// not keep forty bytes and a map node for every lot it ever started. Every
// query answers the same for both: the lot finder, the cost query and the
// status reports see one table in lot number order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "frame/engine_records.h"

namespace tavrin {

class LotStatusTable {
 public:
  // Whoever keeps the newest step and toolset of some lots apart from their
  // full entries (the lot index, for the lots it routes): every query and
  // change here first has them written back.
  class Keeper {
   public:
    // Writes the lot's step and toolset into its full entry and keeps them no
    // longer; `drop`: the entry itself is about to go.
    virtual void write_back(std::int32_t lot, bool drop) = 0;
    virtual void write_back_all(bool drop) = 0;

   protected:
    ~Keeper() = default;
  };
  void set_keeper(Keeper *keeper) { keeper_ = keeper; }

  // A copy or a moved table has no keeper of its own, and a table assigned to
  // keeps its keeper; either side's kept values are written back first.
  LotStatusTable() = default;
  LotStatusTable(const LotStatusTable &other) { *this = other; }
  LotStatusTable(LotStatusTable &&other) noexcept { *this = std::move(other); }
  LotStatusTable &operator=(const LotStatusTable &other);
  LotStatusTable &operator=(LotStatusTable &&other) noexcept;
  ~LotStatusTable() = default;

  // The full entry of the lot, made when missing; a settled lot's status comes
  // back as its full entry, so a change to it is kept.
  LotStatus &operator[](std::int32_t lot);
  // The lot's status, or nothing for a lot never started.
  std::optional<LotStatus> find(std::int32_t lot) const;
  bool contains(std::int32_t lot) const;
  // The full entry, or nullptr when the lot has none (never started, or settled).
  LotStatus *find_entry(std::int32_t lot);
  void erase(std::int32_t lot);
  // Packs the lot's full entry away; nothing when it has none.
  void settle(std::int32_t lot);

  // Calls visit(lot, status) for every lot in increasing lot number order.
  template <typename Visit>
  void for_each(Visit &&visit) const;

  std::size_t size() const { return entries_.size() + settled_count_; }
  std::size_t settled_count() const { return settled_count_; }
  bool empty() const { return size() == 0; }
  void clear();

  // The numbers a settled lot's status is packed as.
  static constexpr std::size_t kPackedFields = 11;

 private:
  static constexpr int kChunkBits = 6;  // 64 lot numbers a chunk
  struct Chunk {
    std::uint64_t present = 0;        // bit i: lot (key << kChunkBits) + i is in `bytes`
    std::vector<std::uint8_t> bytes;  // their statuses in lot order, packed
    // The last of them unpacked: lots mostly leave in lot order, and a status
    // packed after it need not unpack the chunk to find it.
    std::array<std::int32_t, kPackedFields> last_fields{};
    // The record packed last (of lot bit `cursor_bit`, -1: none since the
    // chunk was packed whole), unpacked, and where the record after it
    // begins: a lot leaving after it is packed in from there, without the
    // records before it read again.
    int cursor_bit = -1;
    std::size_t cursor_at = 0;
    std::array<std::int32_t, kPackedFields> cursor_fields{};
  };
  struct Settled {
    std::int32_t lot = 0;
    LotStatus status;
  };
  static std::int32_t chunk_key(std::int32_t lot) { return lot >> kChunkBits; }
  static int chunk_bit(std::int32_t lot) {
    return static_cast<int>(static_cast<std::uint32_t>(lot) & ((1u << kChunkBits) - 1));
  }
  static std::vector<Settled> unpack(std::int32_t key, const Chunk &chunk);
  static void pack(Chunk &chunk, const std::vector<Settled> &lots);
  // Puts the packed status `fields` of the lot at `bit` into the chunk.
  static void insert_packed(Chunk &chunk, int bit,
                            const std::array<std::int32_t, kPackedFields> &fields);
  // Takes the lot out of the packed chunks, with its status; nothing when absent.
  std::optional<LotStatus> unsettle(std::int32_t lot);

  std::map<std::int32_t, LotStatus> entries_;  // lots in the fab (and lots never settled)
  std::map<std::int32_t, Chunk> chunks_;       // settled lots by chunk key
  std::size_t settled_count_ = 0;
  Keeper *keeper_ = nullptr;
};

template <typename Visit>
void LotStatusTable::for_each(Visit &&visit) const {
  if (keeper_ != nullptr) keeper_->write_back_all(false);
  auto entry = entries_.begin();
  for (const auto &[key, chunk] : chunks_) {
    for (const Settled &settled : unpack(key, chunk)) {
      for (; entry != entries_.end() && entry->first < settled.lot; ++entry)
        visit(entry->first, entry->second);
      visit(settled.lot, settled.status);
    }
  }
  for (; entry != entries_.end(); ++entry) visit(entry->first, entry->second);
}

}  // namespace tavrin
