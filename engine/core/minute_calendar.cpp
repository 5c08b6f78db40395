#include "core/minute_calendar.h"

#include <algorithm>

namespace tavrin {

void MinuteCalendar::reset(std::size_t toolsets) {
  const std::size_t n = std::min<std::size_t>(toolsets, kMaxToolsets);
  toolsets_ = n;
  for (std::array<std::int32_t, kMaxToolsets> &wakes : wake_) wakes.fill(0);
  // No entry of tool sets sized for before stays.
  clear(0);
  wake_all(0);
}

void MinuteCalendar::clear(std::int32_t minute) {
  minutes_ = {};
  std::fill(blocks_.begin(), blocks_.end(), Slot{});
  far_.clear();
  next_minute_ = minute;
  current_block_ = block_of(minute);
  block_end_ = end_of_block(current_block_);
}

void MinuteCalendar::wake_all(std::int32_t minute) {
  // At the next minute to be taken (each call's start), the entries filed so
  // far may stay: with every side due now, each of them is passed over as an
  // entry left behind by filing again is, and clearing the wheels was a
  // hundred kilobytes of lines to fetch for every call.
  if (minute != next_minute_ || minute == INT32_MAX) clear(minute);
  for (const Side side : kAllSides)
    for (std::size_t t = 0; t < toolsets_; ++t) file(side, t, minute);
}

// Spreads the new block's entries over its minutes; entries of sides now due
// in another block are dropped (each such side has its entry there).
void MinuteCalendar::begin_block() {
  current_block_ = block_of(next_minute_);
  block_end_ = end_of_block(current_block_);
  Slot &slot = blocks_[index_in_wheel(current_block_)];
  const Slot filed = slot;
  slot = Slot{};
  for (const Side side : kAllSides) {
    for (std::size_t w = 0; w < kWords; ++w) {
      std::uint64_t bits = filed[side][w];
      while (bits != 0) {
        const std::size_t t = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
        bits &= bits - 1;
        const std::int32_t minute = wake_[side][t];
        if (minute != INT32_MAX && block_of(minute) == current_block_) place(side, t, minute);
      }
    }
  }
  // Once per turn of the wheel of blocks, what lay beyond it is filed again.
  if (index_in_wheel(current_block_) != 0 || far_.empty()) return;
  std::vector<FarEntry> far;
  far.swap(far_);
  for (const FarEntry &entry : far)
    if (wake_[entry.side][entry.toolset] == entry.minute)
      place(entry.side, entry.toolset, entry.minute);
}

// The sides due by `now` are filed in its slot, the others again from their
// wake minutes, and `now` is taken as the next minute would be.
std::size_t MinuteCalendar::take_after_clock_change(std::int32_t now) {
  clear(now);
  const std::size_t slot = index_in_wheel(now);
  for (const Side side : kAllSides) {
    for (std::size_t t = 0; t < toolsets_; ++t) {
      const std::int32_t minute = wake_[side][t];
      if (minute <= now) {
        set_minute(slot, side, t);
      } else if (minute != INT32_MAX) {
        place(side, t, minute);
      }
    }
  }
  // INT32_MAX is the last minute: none is taken after it.
  if (now != INT32_MAX) ++next_minute_;
  return slot;
}

}  // namespace tavrin
