#include "core/lot_status_table.h"

#include <array>
#include <bit>
#include <cstring>
#include <tuple>
#include <utility>

#include "core/packed_fields.h"

namespace tavrin {

namespace {

using packed::wrap;

// The fields in packing order: those that differ from one lot to the next
// first, so that the mask of a typical lot fits one byte. The due minute goes
// as its distance from the start, the same for lots of one process.
using StatusFields = packed::Fields<LotStatusTable::kPackedFields>;

StatusFields fields_of(const LotStatus &status) {
  std::int32_t flow_bits = 0;
  std::memcpy(&flow_bits, &status.flow_factor, sizeof flow_bits);
  return {status.start,    wrap(std::int64_t{status.due} - status.start),
          status.process,  status.product,
          status.step,     status.wafers,
          status.toolset,  status.prio,
          status.rework,   flow_bits,
          status.attribute};
}

LotStatus status_of(const StatusFields &fields) {
  LotStatus status;
  status.start = fields[0];
  status.due = wrap(std::int64_t{fields[1]} + fields[0]);
  status.process = fields[2];
  status.product = fields[3];
  status.step = fields[4];
  status.wafers = fields[5];
  status.toolset = fields[6];
  status.prio = fields[7];
  status.rework = fields[8];
  std::memcpy(&status.flow_factor, &fields[9], sizeof status.flow_factor);
  status.attribute = fields[10];
  return status;
}

}  // namespace

LotStatusTable &LotStatusTable::operator=(const LotStatusTable &other) {
  if (&other == this) return *this;
  if (other.keeper_ != nullptr) other.keeper_->write_back_all(false);
  if (keeper_ != nullptr) keeper_->write_back_all(true);
  entries_ = other.entries_;
  chunks_ = other.chunks_;
  settled_count_ = other.settled_count_;
  return *this;
}

LotStatusTable &LotStatusTable::operator=(LotStatusTable &&other) noexcept {
  if (&other == this) return *this;
  if (other.keeper_ != nullptr) other.keeper_->write_back_all(true);
  if (keeper_ != nullptr) keeper_->write_back_all(true);
  entries_ = std::move(other.entries_);
  chunks_ = std::move(other.chunks_);
  settled_count_ = std::exchange(other.settled_count_, 0);
  other.entries_.clear();
  other.chunks_.clear();
  return *this;
}

LotStatus &LotStatusTable::operator[](std::int32_t lot) {
  if (keeper_ != nullptr) keeper_->write_back(lot, false);
  const auto entry = entries_.find(lot);
  if (entry != entries_.end()) return entry->second;
  return entries_[lot] = unsettle(lot).value_or(LotStatus{});
}

std::optional<LotStatus> LotStatusTable::find(std::int32_t lot) const {
  if (keeper_ != nullptr) keeper_->write_back(lot, false);
  const auto entry = entries_.find(lot);
  if (entry != entries_.end()) return entry->second;
  const auto chunk = chunks_.find(chunk_key(lot));
  if (chunk == chunks_.end() || (chunk->second.present >> chunk_bit(lot) & 1) == 0)
    return std::nullopt;
  for (const Settled &settled : unpack(chunk->first, chunk->second)) {
    if (settled.lot == lot) return settled.status;
  }
  return std::nullopt;
}

bool LotStatusTable::contains(std::int32_t lot) const {
  if (entries_.count(lot) != 0) return true;
  const auto chunk = chunks_.find(chunk_key(lot));
  return chunk != chunks_.end() && (chunk->second.present >> chunk_bit(lot) & 1) != 0;
}

LotStatus *LotStatusTable::find_entry(std::int32_t lot) {
  if (keeper_ != nullptr) keeper_->write_back(lot, false);
  const auto entry = entries_.find(lot);
  return entry == entries_.end() ? nullptr : &entry->second;
}

void LotStatusTable::erase(std::int32_t lot) {
  if (keeper_ != nullptr) keeper_->write_back(lot, true);
  entries_.erase(lot);
  unsettle(lot);
}

void LotStatusTable::settle(std::int32_t lot) {
  if (keeper_ != nullptr) keeper_->write_back(lot, true);
  const auto entry = entries_.find(lot);
  if (entry == entries_.end()) return;
  Chunk &chunk = chunks_[chunk_key(lot)];
  insert_packed(chunk, chunk_bit(lot), fields_of(entry->second));
  chunk.present |= std::uint64_t{1} << chunk_bit(lot);
  ++settled_count_;
  entries_.erase(entry);
}

void LotStatusTable::clear() {
  if (keeper_ != nullptr) keeper_->write_back_all(true);
  entries_.clear();
  chunks_.clear();
  settled_count_ = 0;
}

// Each record is packed against the one before it, so only the new record and
// the one after it are packed anew: the bytes before and after them are kept
// as they are, and a chunk need not be unpacked whole for every lot that
// leaves the fab. The last record's fields let a record put after it be packed
// against them unread; the cursor lets one put after the record packed last
// skip the records before that.
void LotStatusTable::insert_packed(Chunk &chunk, int bit, const StatusFields &fields) {
  std::vector<std::uint8_t> &bytes = chunk.bytes;
  const std::uint64_t present = chunk.present;
  const std::uint8_t *const begin = bytes.data();
  const std::uint8_t *at = begin;
  const bool after_all = (present >> bit) == 0;
  StatusFields before{};
  if (after_all && present != 0) {
    before = chunk.last_fields;
    at = begin + bytes.size();
  } else {
    std::uint64_t skipped = present & ((std::uint64_t{1} << bit) - 1);
    if (chunk.cursor_bit >= 0 && chunk.cursor_bit < bit) {
      before = chunk.cursor_fields;
      at = begin + chunk.cursor_at;
      skipped &= ~((std::uint64_t{2} << chunk.cursor_bit) - 1);
    }
    for (int n = std::popcount(skipped); n > 0; --n) before = packed::take(at, before);
  }
  if (after_all) chunk.last_fields = fields;
  const auto head = static_cast<std::size_t>(at - begin);
  // The new record and the one after it, on the stack: each takes at most
  // the mask's two bytes and five for each field.
  struct Middle {
    std::array<std::uint8_t, 2 * (2 + 5 * std::tuple_size_v<StatusFields>)> bytes;
    std::size_t size = 0;
    void push_back(std::uint8_t byte) { bytes[size++] = byte; }
  } middle;
  packed::put(middle, fields, before);
  chunk.cursor_bit = bit;
  chunk.cursor_at = head + middle.size;
  chunk.cursor_fields = fields;
  if (!after_all) {
    const StatusFields next = packed::take(at, before);
    packed::put(middle, next, fields);
  }
  const auto tail = static_cast<std::size_t>(at - begin);
  // Exactly the packed size: a growing buffer's spare room would be kept for good.
  std::vector<std::uint8_t> joined;
  joined.reserve(head + middle.size + (bytes.size() - tail));
  joined.insert(joined.end(), begin, begin + head);
  joined.insert(joined.end(), middle.bytes.begin(), middle.bytes.begin() + middle.size);
  joined.insert(joined.end(), begin + tail, begin + bytes.size());
  bytes = std::move(joined);
}

std::vector<LotStatusTable::Settled> LotStatusTable::unpack(std::int32_t key, const Chunk &chunk) {
  std::vector<Settled> lots;
  const std::uint8_t *at = chunk.bytes.data();
  StatusFields previous{};
  for (int bit = 0; bit < (1 << kChunkBits); ++bit) {
    if ((chunk.present >> bit & 1) == 0) continue;
    previous = packed::take(at, previous);
    lots.push_back({static_cast<std::int32_t>(static_cast<std::uint32_t>(key) << kChunkBits) + bit,
                    status_of(previous)});
  }
  return lots;
}

void LotStatusTable::pack(Chunk &chunk, const std::vector<Settled> &lots) {
  std::vector<std::uint8_t> bytes;
  StatusFields previous{};
  chunk.present = 0;
  for (const Settled &settled : lots) {
    const StatusFields fields = fields_of(settled.status);
    packed::put(bytes, fields, previous);
    previous = fields;
    chunk.present |= std::uint64_t{1} << chunk_bit(settled.lot);
  }
  chunk.last_fields = previous;
  chunk.cursor_bit = -1;  // the bytes are new
  // A copy of exactly the packed size: the chunk is packed again as its lots
  // leave, and a growing buffer's spare room would be kept for good.
  chunk.bytes = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::optional<LotStatus> LotStatusTable::unsettle(std::int32_t lot) {
  const auto chunk = chunks_.find(chunk_key(lot));
  if (chunk == chunks_.end() || (chunk->second.present >> chunk_bit(lot) & 1) == 0)
    return std::nullopt;
  std::vector<Settled> lots = unpack(chunk->first, chunk->second);
  std::optional<LotStatus> status;
  for (auto settled = lots.begin(); settled != lots.end(); ++settled) {
    if (settled->lot != lot) continue;
    status = settled->status;
    lots.erase(settled);
    break;
  }
  --settled_count_;
  if (lots.empty()) {
    chunks_.erase(chunk);
  } else {
    pack(chunk->second, lots);
  }
  return status;
}

}  // namespace tavrin
