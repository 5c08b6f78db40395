// Release streams to the lot list (see lot_list.h).
#include "lot_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "table.h"

namespace tavrin::fab_import {

namespace {

// splitmix64: the same sequence on every machine for a seed, unlike the
// standard library's distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // Uniform in (0, 1).
  double unit() {
    // The state is advanced before it is mixed, so a seed of 0 works like any other.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits fill a double's mantissa. The added half keeps the result above 0, so the
    // logarithm taken in plan_lots stays finite.
    return (static_cast<double>(z >> 11) + 0.5) * 0x1.0p-53;
  }

 private:
  std::uint64_t state_;
};

}  // namespace

// Releases and lots in progress share one scale, so a priority that occurs only among the lots in
// progress can still move the classes of the release streams.
PriorityClasses::PriorityClasses(const FabTables &fab) {
  bool first = true;
  const auto see = [&](double p) {
    lowest_ = first ? p : std::min(lowest_, p);
    highest_ = first ? p : std::max(highest_, p);
    first = false;
  };
  for (const ReleaseStream &s : fab.releases) see(s.priority);
  for (const WipLot &lot : fab.wip) see(lot.priority);
}

int PriorityClasses::of(double priority, bool hot) const {
  // With priorities 10, 20 and 30 the classes are 0, 2 and 1. When all priorities are equal,
  // highest_ > lowest_ fails and every lot that is not hot gets class 0.
  if (hot || (priority == highest_ && highest_ > lowest_)) return 1;
  return priority == lowest_ ? 0 : 2;
}

LotPlan plan_lots(const FabTables &fab, int horizon, std::uint64_t seed, Notes &notes) {
  if (horizon < 1) throw ImportError("the horizon must be 1 minute or more");
  LotPlan plan;
  // Needs at least one release stream, since front() of an empty vector is undefined.
  plan.reference = fab.releases.front().start;
  for (const ReleaseStream &s : fab.releases) plan.reference = std::min(plan.reference, s.start);
  const PriorityClasses classes(fab);

  struct Release {
    double time;
    std::size_t stream;
    long order;
  };
  std::vector<Release> releases;
  plan.lots_of_stream.assign(fab.releases.size(), 0);
  for (std::size_t i = 0; i < fab.releases.size(); ++i) {
    const ReleaseStream &s = fab.releases[i];
    const bool exponential = s.distribution == "exponential" || s.distribution == "exp";
    // A stream that releases only once uses no interval, so its distribution is not worth a note.
    if (!exponential && !s.distribution.empty() && s.distribution != "constant" && s.repeats > 1)
      notes.approximated("release streams whose intervals are taken at their mean");
    // Each stream has its own generator, seeded from its index, so the number of draws in one
    // stream does not shift the times of another.
    Random random(seed * 0x100000001B3ull + i);
    double time = s.start - plan.reference;
    for (long k = 0; k < s.repeats && time < horizon; ++k) {
      for (int j = 0; j < s.lots_per_release; ++j)
        releases.push_back({time, i, k * s.lots_per_release + j});
      // Inverts the exponential distribution: with an interval of 60 minutes, a draw of 0.5 gives
      // about 41.6 minutes, and the mean stays 60.
      time += exponential ? -std::log(random.unit()) * s.interval : s.interval;
    }
  }
  // Time, then stream, then order within the stream leaves no two releases equal, so the lot order
  // is fully determined.
  std::stable_sort(releases.begin(), releases.end(), [](const Release &a, const Release &b) {
    return a.time != b.time ? a.time < b.time
                            : (a.stream != b.stream ? a.stream < b.stream : a.order < b.order);
  });

  std::map<int, long> sizes;
  plan.lots_per_minute.assign(fab.routes.size(), 0.0);
  int previous = kFirstStartMinute - 1;
  for (const Release &r : releases) {
    const ReleaseStream &s = fab.releases[r.stream];
    const int wanted = static_cast<int>(std::lround(r.time));
    // Three lots released at time 0 start at minutes 4, 5 and 6, which gives moved = 3 and
    // most_moved = 6. The loop relies on the sort, because each start is pushed past the previous
    // one.
    const int minute = std::max({wanted, previous + 1, kFirstStartMinute});
    // Start minutes only grow, so no later release could fit either. The counts and rates below
    // cover just the lots placed.
    if (minute >= horizon) break;
    if (minute != wanted) {
      ++plan.moved;
      plan.most_moved = std::max(plan.most_moved, minute - wanted);
    }
    previous = minute;
    plan.lots.push_back({minute, r.stream, s.part, s.wafers, classes.of(s.priority, s.hot)});
    ++plan.lots_of_stream[r.stream];
    ++sizes[s.wafers];
    plan.lots_per_minute[fab.parts[s.part].route] += 1.0 / horizon;
  }
  // Lots in progress count towards the common size, though they add no starts to the plan.
  for (const WipLot &lot : fab.wip) ++sizes[lot.wafers];
  long most = 0, all = 0;
  for (const auto &[wafers, count] : sizes) {
    all += count;
    // Sizes come in ascending order, so a tie goes to the smaller one. Without any lots the
    // default size stays.
    if (count > most) {
      most = count;
      plan.wafers_per_lot = wafers;
    }
  }
  notes.approximated(
      "lots of another size than the common one (batch limits in lots of the "
      "common size)",
      all - most);
  notes.approximated("lots started later than released to keep one start a minute", plan.moved);
  return plan;
}

std::optional<double> flow_factor(double allowance_minutes, long raw_minutes) {
  if (raw_minutes <= 0) return std::nullopt;
  const double factor = allowance_minutes / static_cast<double>(raw_minutes);
  // Written as a negation so that a NaN is refused too.
  if (!(factor >= 1.0)) return std::nullopt;
  return std::min(factor, 9999.0);
}

std::string flow_factor_text(double factor) {
  // The engine reads four characters of the flow factor.
  char text[32];
  // Drops decimals until the text fits: 2.5 becomes "2.50", 12.345 becomes "12.3" and 123.4
  // becomes "123". The cap of 9999 in flow_factor keeps the last format within four characters.
  for (const char *format : {"%.2f", "%.1f", "%.0f"}) {
    std::snprintf(text, sizeof text, format, factor);
    if (std::string(text).size() <= 4) break;
  }
  return text;
}

std::string lot_list_text(const FabTables &fab, const LotPlan &plan,
                          const std::vector<long> &raw_minutes, int horizon, std::uint64_t seed,
                          Notes &notes) {
  // "0" stays for streams without a due date or without a usable factor.
  std::vector<std::string> factor(fab.releases.size(), "0");
  for (std::size_t i = 0; i < fab.releases.size(); ++i) {
    const ReleaseStream &s = fab.releases[i];
    if (!s.due) continue;
    // An allowance of 3000 minutes against 1200 raw minutes gives "2.50". raw_minutes must hold an
    // entry for each route.
    const auto f = flow_factor(*s.due - s.start, raw_minutes[fab.parts[s.part].route]);
    if (f) {
      factor[i] = flow_factor_text(*f);
    } else {
      notes.approximated(
          "release streams whose due date gives no flow factor of 1 or more "
          "(the priority's default used)");
    }
  }
  std::ostringstream out;
  out << "Lots of " << fab.releases.size() << " release streams over " << horizon
      << " minutes, imported with seed " << seed << "\n"
      << "absolute\n"
      << "number\tproc\tprod\tattr\twafers\tstart\tprio\tflowf\n";
  long number = 0;
  // Routes and parts are written from 1, and the route number matches the process number
  // map_run_sheets gives its sheet.
  for (const LotStart &lot : plan.lots)
    out << ++number << '\t' << fab.parts[lot.part].route + 1 << '\t' << lot.part + 1 << "\t1\t"
        << lot.wafers << '\t' << lot.minute << '\t' << lot.prio << '\t' << factor[lot.stream]
        << '\n';
  return out.str();
}

}  // namespace tavrin::fab_import
