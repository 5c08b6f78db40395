// The minute calendar of the tool sets: each queue side, machine side and
// departure side is filed under the minute it is next due, so that a minute
// looks only at the sides due in it instead of asking every tool set. Filing
// is setting a bit: minutes of the current block of 1024 in a wheel of minutes,
// later blocks in a wheel of blocks that is spread over the minutes when its
// block begins. The wheel of minutes is laid out by side and word, so that a
// filing addresses its word with the minute as a scaled index. An entry left
// behind by filing again is passed over (the side's wake minute decides
// whether it is due).
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "frame/engine_records.h"

namespace tavrin {

class MinuteCalendar {
 public:
  // A queue's departures are a side of their own: a lot leaving is all its
  // queue has to do in most minutes it is due.
  enum Side : std::size_t { kQueue = 0, kGroup = 1, kDeparture = 2 };
  static constexpr std::size_t kSides = 3;
  static constexpr std::array<Side, kSides> kAllSides = {kQueue, kGroup, kDeparture};
  static constexpr std::size_t kWords = (kMaxToolsets + 63) / 64;
  using Members = std::array<std::uint64_t, kWords>;  // one bit per tool set
  using Due = std::array<Members, kSides>;            // by side

  // Sizes the calendar for the tool sets, every side due at minute 0.
  void reset(std::size_t toolsets);
  // Every side due at `minute`, which becomes the next minute to be taken.
  void wake_all(std::int32_t minute);

  // The minute the side is next due (INT32_MAX: not until woken).
  std::int32_t due(Side side, std::size_t t) const { return wake_[side][t]; }
  // The side is next due at `minute`; a minute already taken counts as the
  // next one to be taken. Nearly every minute filed lies in the current block
  // (most are the next minute to be taken), which a single compare with its
  // end tells; a minute already taken goes to the next one's slot.
  void file(Side side, std::size_t t, std::int32_t minute) {
    wake_[side][t] = minute;
    if (minute < block_end_) [[likely]] {
      set_minute(index_in_wheel(std::max(minute, next_minute_)), side, t);
    } else if (minute != INT32_MAX) {
      place_in_later_block(side, t, minute);
    }
  }
  // As file(), for a minute after the last one taken (what a side's work says
  // of its next minute), with the side's word `w` and its `bit` in that word
  // at hand in the minute loop: nothing is left to work out but the slot.
  void file_ahead(Side side, std::size_t t, std::size_t w, std::uint64_t bit, std::int32_t minute) {
    wake_[side][t] = minute;
    if (minute < block_end_) [[likely]] {
      minutes_[side][w][index_in_wheel(minute)] |= bit;
    } else if (minute != INT32_MAX) {
      place_in_later_block(side, t, w, bit, minute);
    }
  }
  // As file(), for the transfer's filings: the minute it hands over to, which
  // is the next one to be taken, or later. Only a clock the host moved back
  // puts that before the next minute to be taken, and the take of that minute
  // then goes by the wake minutes, as for any moved clock: unlike file(), this
  // need not move a filing off a minute already taken.
  void file_soon(Side side, std::size_t t, std::int32_t minute) {
    wake_[side][t] = minute;
    if (minute < block_end_) [[likely]] {
      set_minute(index_in_wheel(minute), side, t);
    } else if (minute != INT32_MAX) {
      place_in_later_block(side, t, minute);
    }
  }
  // As file(), unless the side is due earlier already.
  void file_earlier(Side side, std::size_t t, std::int32_t minute) {
    // An earlier minute is never INT32_MAX.
    if (minute < wake_[side][t]) file_soon(side, t, minute);
  }

  // Takes minute `now` from the calendar: the tool sets with an entry of each
  // side in it are then read from its slot, the number returned, with
  // take_word(). Minutes are taken one after the other; any other minute (the
  // clock was moved) takes every side due by then. The taker reads each word
  // once, in place: the minute's slot is filed into again only when the next
  // block is spread over its minutes, which the next take does first.
  std::size_t take(std::int32_t now) {
    if (now != next_minute_ || now == INT32_MAX) [[unlikely]]
      return take_after_clock_change(now);
    if (now == block_end_) [[unlikely]]
      begin_block();
    ++next_minute_;
    return index_in_wheel(now);
  }
  // Word `w` of a side's members in the taken minute's `slot`, left zero.
  std::uint64_t take_word(Side side, std::size_t w, std::size_t slot) {
    return std::exchange(minutes_[side][w][slot], 0);
  }

 private:
  static constexpr int kBlockBits = 10;
  static constexpr std::int64_t kBlock = std::int64_t{1} << kBlockBits;  // minutes, and blocks
  using Slot = Due;
  struct FarEntry {
    std::int32_t minute;
    std::uint32_t toolset;
    Side side;
  };

  static std::int64_t block_of(std::int32_t minute) { return std::int64_t{minute} >> kBlockBits; }
  static std::size_t index_in_wheel(std::int64_t n) {
    return static_cast<std::size_t>(n & (kBlock - 1));
  }
  static void set(Slot &slot, Side side, std::size_t t) {
    slot[side][t >> 6] |= std::uint64_t{1} << (t & 63);
  }
  void set_minute(std::size_t slot, Side side, std::size_t t) {
    minutes_[side][t >> 6][slot] |= std::uint64_t{1} << (t & 63);
  }
  void place(Side side, std::size_t t, std::int32_t minute) {
    const std::int64_t block = block_of(minute);
    if (block == current_block_) {
      set_minute(index_in_wheel(minute), side, t);
    } else if (block - current_block_ < kBlock) {
      set(blocks_[index_in_wheel(block)], side, t);
    } else {
      place_far(side, t, minute);
    }
  }
  // A minute after the current block (not INT32_MAX).
  void place_in_later_block(Side side, std::size_t t, std::int32_t minute) {
    place_in_later_block(side, t, t >> 6, std::uint64_t{1} << (t & 63), minute);
  }
  // As above, with the side's word `w` and its `bit` at hand.
  void place_in_later_block(Side side, std::size_t t, std::size_t w, std::uint64_t bit,
                            std::int32_t minute) {
    const std::int64_t block = block_of(minute);
    if (block - current_block_ < kBlock) {
      blocks_[index_in_wheel(block)][side][w] |= bit;
    } else {
      place_far(side, t, minute);
    }
  }
  // The first minute after the current block, INT32_MAX in the last one
  // (INT32_MAX itself is never filed).
  static std::int32_t end_of_block(std::int64_t block) {
    return static_cast<std::int32_t>(
        std::min<std::int64_t>((block + 1) << kBlockBits, std::int64_t{INT32_MAX}));
  }
  // Kept out of line, so that filing in the wheels saves no registers.
  [[gnu::noinline]] void place_far(Side side, std::size_t t, std::int32_t minute) {
    far_.push_back({minute, static_cast<std::uint32_t>(t), side});
  }
  void clear(std::int32_t minute);
  void begin_block();
  std::size_t take_after_clock_change(std::int32_t now);

  // Fixed rows and wheels: every filing and every due check then addresses
  // them directly instead of loading a vector's start first.
  std::array<std::array<std::int32_t, kMaxToolsets>, kSides> wake_{};
  std::size_t toolsets_ = 0;  // the tool sets the rows are sized for
  // the current block: by side, word and minute
  std::array<std::array<std::array<std::uint64_t, kBlock>, kWords>, kSides> minutes_{};
  std::array<Slot, kBlock> blocks_{};  // the blocks after it, by block
  std::vector<FarEntry> far_;          // beyond the wheel of blocks
  std::int32_t next_minute_ = 0;       // the first minute not taken yet
  // block_of(next_minute_), or the block before it until the next take
  // begins the new one (the block's last minute is still being read)
  std::int64_t current_block_ = 0;
  std::int32_t block_end_ = kBlock;  // end_of_block(current_block_)
};

}  // namespace tavrin
