// Release streams to the engine's lot list: every lot the streams release before
// the horizon, one start a minute, with priority classes and flow factors taken
// from the tables' priorities and due dates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fab_tables.h"
#include "model.h"

namespace tavrin::fab_import {

inline constexpr int kFirstStartMinute = 4;  // the engine starts no listed lot earlier

// The tables' priorities in the engine's classes: the lowest value is normal
// (0), the highest urgent (1), any between high (2); a hot lot is urgent.
class PriorityClasses {
 public:
  explicit PriorityClasses(const FabTables &fab);
  int of(double priority, bool hot) const;

 private:
  double lowest_ = 0.0, highest_ = 0.0;
};

struct LotStart {
  int minute = 0;
  std::size_t stream = 0;
  std::size_t part = 0;
  int wafers = 0;
  int prio = 0;
};

struct LotPlan {
  double reference = 0.0;  // the date of minute 0: the first release
  std::vector<LotStart> lots;
  std::vector<double> lots_per_minute;  // per route, over the horizon
  std::vector<long> lots_of_stream;
  int wafers_per_lot = 25;  // the most common lot size, for times per piece and batches
  long moved = 0;           // lots started later to keep one start a minute
  int most_moved = 0;       // minutes
};

// Throws ImportError for a horizon below 1.
LotPlan plan_lots(const FabTables &fab, int horizon, std::uint64_t seed, Notes &notes);

// A flow factor as the lot list holds it (at most four characters), or nullopt
// when the allowance does not give one of 1 or more.
std::optional<double> flow_factor(double allowance_minutes, long raw_minutes);
std::string flow_factor_text(double factor);

// The lot list. `raw_minutes` per route is the engine's own raw process time,
// against which it measures due dates.
std::string lot_list_text(const FabTables &fab, const LotPlan &plan,
                          const std::vector<long> &raw_minutes, int horizon, std::uint64_t seed,
                          Notes &notes);

}  // namespace tavrin::fab_import
