// MinuteCalendar against what it stands in for: asking every tool set each
// minute whether its side is due (wake minute <= now). Sides are filed again
// while minutes pass, near (this block), in later blocks, beyond the wheel of
// blocks, in the past and never; the clock is moved now and then.
#include "core/minute_calendar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace core_test {
namespace {

using tavrin::MinuteCalendar;

struct Case {
  const char *name;
  std::int32_t start;
  std::int32_t minutes;
  std::int32_t farthest;  // largest distance a side is filed ahead
  std::size_t toolsets;
};

class MinuteCalendarTest : public ::testing::TestWithParam<Case> {};

TEST_P(MinuteCalendarTest, TakesExactlyTheSidesThatAreDue) {
  const Case &c = GetParam();
  std::mt19937 random(7);
  const auto below = [&random](std::int64_t n) {
    return std::uniform_int_distribution<std::int64_t>(0, n - 1)(random);
  };
  // A minute `d` after `now`, saturated (INT32_MAX is never).
  const auto ahead = [](std::int32_t now, std::int64_t d) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{now} + d, INT32_MAX - 1));
  };
  MinuteCalendar calendar;
  calendar.reset(c.toolsets);
  std::vector<std::int32_t> wake[MinuteCalendar::kSides];
  for (auto &side : wake) side.assign(c.toolsets, c.start);
  const auto file = [&](MinuteCalendar::Side side, std::size_t t, std::int32_t minute,
                        bool earlier) {
    if (earlier) {
      calendar.file_earlier(side, t, minute);
      if (minute < wake[side][t]) wake[side][t] = minute;
    } else {
      calendar.file(side, t, minute);
      wake[side][t] = minute;
    }
  };
  calendar.wake_all(c.start);
  std::int32_t now = c.start;
  for (std::int32_t i = 0; i < c.minutes; ++i, ++now) {
    if (below(5000) == 0) {
      // The host moved the clock between two calls.
      now += static_cast<std::int32_t>(below(3000)) - 1000;
      if (now < 0) now = 0;
    }
    // Each word is read in place only when the walk comes to it, after the
    // filings of the sides before it, as the minute loop reads them.
    const std::size_t slot = calendar.take(now);
    for (const MinuteCalendar::Side side : MinuteCalendar::kAllSides) {
      MinuteCalendar::Members taken{};
      for (std::size_t t = 0; t < c.toolsets; ++t) {
        if ((t & 63) == 0) taken[t >> 6] = calendar.take_word(side, t >> 6, slot);
        const bool due = wake[side][t] <= now;
        const bool listed = ((taken[t >> 6] >> (t & 63)) & 1u) != 0;
        ASSERT_EQ(calendar.due(side, t), wake[side][t]);
        // An entry left behind may be taken while the side is not due; a due
        // side must always be taken.
        if (!due) continue;
        ASSERT_TRUE(listed) << "minute " << now << " side " << side << " tool set " << t;
        // The side works and says when it is next due.
        const std::int64_t pick = below(10);
        std::int32_t next = INT32_MAX;
        if (pick < 6) {
          next = ahead(now, 1 + below(30));
        } else if (pick < 9) {
          next = ahead(now, 1 + below(c.farthest));
        }
        // The minute loop files it with its word and bit at hand.
        if (below(2) == 0) {
          calendar.file_ahead(side, t, t >> 6, std::uint64_t{1} << (t & 63), next);
          wake[side][t] = next;
        } else {
          file(side, t, next, false);
        }
      }
      // The minute loop walks the taken words unmasked: nothing lies beyond
      // the tool sets the calendar is sized for.
      for (std::size_t w = (c.toolsets + 63) / 64; w < MinuteCalendar::kWords; ++w)
        taken[w] = calendar.take_word(side, w, slot);
      for (std::size_t t = c.toolsets; t < MinuteCalendar::kWords * 64; ++t)
        ASSERT_EQ((taken[t >> 6] >> (t & 63)) & 1u, 0u) << "minute " << now << " tool set " << t;
    }
    // The end-of-minute transfer wakes a few sides for the minute it hands
    // over to or lowers their wake minute. Now and then the host has moved the
    // clock back, so that minute was taken already: the next take is of it.
    const std::int32_t handed_to = below(3000) == 0 ? std::max(0, now - 500) : now + 1;
    for (int k = static_cast<int>(below(4)); k > 0; --k) {
      const auto side =
          static_cast<MinuteCalendar::Side>(below(std::int64_t{MinuteCalendar::kSides}));
      const auto t = static_cast<std::size_t>(below(static_cast<std::int64_t>(c.toolsets)));
      const std::int64_t pick = below(3);
      if (pick == 0) {
        calendar.file_soon(side, t, handed_to);
        wake[side][t] = handed_to;
      } else if (pick == 1) {
        file(side, t, handed_to, false);
      } else {
        file(side, t, ahead(handed_to, below(c.farthest)), true);
      }
    }
    now = handed_to - 1;
    // A call's start wakes every side at the next minute, over the entries
    // filed before (which it need not clear).
    if (below(700) == 0) {
      calendar.wake_all(now + 1);
      for (auto &side : wake) std::fill(side.begin(), side.end(), now + 1);
    }
  }
}

// Sized again for fewer tool sets, the calendar forgets the entries of the
// others, which the minute loop would otherwise walk into.
TEST(MinuteCalendar, ResizedForFewerToolSetsTakesOnlyThose) {
  MinuteCalendar calendar;
  calendar.reset(MinuteCalendar::kWords * 64);
  calendar.file(MinuteCalendar::kGroup, 100, 5);
  calendar.file(MinuteCalendar::kQueue, 70, 3000);
  calendar.reset(65);
  for (std::int32_t now = 0; now < 5000; ++now) {
    const std::size_t slot = calendar.take(now);
    const MinuteCalendar::Members expected =
        now == 0 ? MinuteCalendar::Members{~std::uint64_t{0}, 1} : MinuteCalendar::Members{};
    for (const MinuteCalendar::Side side : MinuteCalendar::kAllSides) {
      const MinuteCalendar::Members taken = {calendar.take_word(side, 0, slot),
                                             calendar.take_word(side, 1, slot)};
      ASSERT_EQ(taken, expected) << "minute " << now << " side " << side;
    }
  }
}

// A minute's words are read in place while its sides file their next minutes:
// nothing filed then, nor the next block spread at the turn of a block, may
// land in the minute being read, whose slot is the one of the last minute of
// the next block.
TEST(MinuteCalendar, WordsReadInPlaceKeepWhatIsFiledMeanwhile) {
  struct Filing {
    std::int32_t during;  // the minute whose walk files it
    std::int32_t minute;
  };
  const Filing filings[] = {{0, 2047},    {1023, 2047}, {1023, 1024},
                            {1022, 2046}, {5, 1029},    {1023, 1023 + (1 << 20)}};
  MinuteCalendar calendar;
  calendar.reset(MinuteCalendar::kWords * 64);
  for (std::int32_t now = 0; now <= 1024 + (1 << 20); ++now) {
    const std::size_t slot = calendar.take(now);
    for (std::size_t f = 0; f < std::size(filings); ++f)
      if (filings[f].during == now) calendar.file(MinuteCalendar::kGroup, f, filings[f].minute);
    const std::uint64_t taken = calendar.take_word(MinuteCalendar::kGroup, 0, slot);
    for (std::size_t f = 0; f < std::size(filings); ++f) {
      // At minute 0 every side is due.
      const bool due = now == 0 || now == filings[f].minute;
      ASSERT_EQ((taken >> f) & 1u, due ? 1u : 0u) << "minute " << now << " filing " << f;
    }
  }
}

// After a moved clock the sides due by then are read from the slot of the
// minute taken. Moved to the last minute of a block, a filing of that walk for
// the same place in the next block must not land in the slot being read.
TEST(MinuteCalendar, MovedClockKeepsWhatIsFiledMeanwhile) {
  MinuteCalendar calendar;
  calendar.reset(2);
  calendar.file(MinuteCalendar::kGroup, 0, 5000);
  std::size_t slot = calendar.take(1023);
  calendar.file(MinuteCalendar::kGroup, 0, 2047);
  ASSERT_EQ(calendar.take_word(MinuteCalendar::kGroup, 0, slot), 0b10u);
  for (std::int32_t now = 1024; now <= 2047; ++now) {
    slot = calendar.take(now);
    ASSERT_EQ(calendar.take_word(MinuteCalendar::kGroup, 0, slot), now == 2047 ? 0b1u : 0u)
        << "minute " << now;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Filings, MinuteCalendarTest,
    ::testing::Values(Case{"near", 0, 20000, 50, 7}, Case{"later_blocks", 0, 60000, 20000, 100},
                      Case{"beyond_the_wheel_of_blocks", 5, 40000, 3000000, 128},
                      Case{"late_start", 2000000000, 30000, 400000, 65},
                      Case{"near_the_end_of_time", INT32_MAX - 80000, 40000, 100000, 3}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace core_test
