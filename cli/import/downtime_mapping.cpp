// Breakdowns and maintenance of a family (see downtime_mapping.h).
#include "downtime_mapping.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin::fab_import {

namespace {

constexpr double kMaxMean = 99999.0;  // a mean of 100000 or more would read as a shape
constexpr std::int32_t kByLots = 2000000;
constexpr std::int32_t kByWafers = 3000000;

// The gamma shape that matches a distribution's spread: 1 for exponential, a
// large shape for a nearly constant time.
double shape_of(const std::string &distribution, double mean, std::optional<double> spread,
                Notes &notes) {
  if (distribution.empty() || distribution == "exponential" || distribution == "exp") return 1.0;
  if (distribution == "constant" || distribution == "const") return 100.0;
  if (distribution == "uniform" && spread && *spread > 0 && mean > 0) {
    // A uniform time of mean ± spread has variance spread² / 3.
    return std::clamp(3.0 * mean * mean / (*spread * *spread), 0.1, 100.0);
  }
  notes.approximated("breakdown or repair distributions taken as exponential (gamma shape 1)");
  return 1.0;
}

struct Slot {
  MaintenanceKind kind;
  double interval;  // minutes, wafers or lots from one start to the next
  double duration;  // minutes
};

// Maintenances of one kind in one slot: the most frequent one's interval, and a
// duration that keeps the summed share of time (or work) down.
Slot merge(const std::vector<Slot> &slots) {
  Slot merged = slots.front();
  double share = 0.0;
  for (const Slot &s : slots) share += s.duration / s.interval;
  merged.duration = merged.interval * share;
  return merged;
}

std::int32_t whole_minutes(double minutes) {
  return static_cast<std::int32_t>(std::lround(std::max(minutes, 0.0)));
}

// The slot as the engine's interval code and duration; a time interval counts
// from the end of the last maintenance, so the duration is taken off the period.
void encode_slot(const Slot &slot, std::int32_t &interval, std::int32_t &duration, Notes &notes) {
  duration = std::max<std::int32_t>(whole_minutes(slot.duration), 1);
  switch (slot.kind) {
    case MaintenanceKind::kTime: {
      const double gap = std::max(slot.interval - duration, 1.0);
      interval = static_cast<std::int32_t>(std::min(std::lround(gap), long{kByLots - 1}));
      if (gap >= kByLots) notes.approximated("maintenance intervals cut to 1999999 minutes");
      break;
    }
    case MaintenanceKind::kLots:
      interval = kByLots + static_cast<std::int32_t>(std::clamp(std::lround(slot.interval), 1L,
                                                                long{kByWafers - kByLots - 1}));
      break;
    case MaintenanceKind::kWafers:
      interval = kByWafers + static_cast<std::int32_t>(std::clamp(std::lround(slot.interval), 1L,
                                                                  2000000000L - kByWafers));
      break;
  }
}

}  // namespace

std::int32_t encode_gamma(double mean_minutes, double shape, Notes &notes) {
  if (mean_minutes > kMaxMean) {
    notes.approximated("breakdown means cut to 99999 minutes (the engine's largest with a shape)");
    mean_minutes = kMaxMean;
  }
  const auto mean = std::max<std::int32_t>(whole_minutes(mean_minutes), 1);
  const auto tenths = std::clamp<long>(std::lround(shape * 10.0), 1, 1000);
  return static_cast<std::int32_t>(tenths * 100000 + mean);
}

FamilyDowntime map_downtime(const FabTables &fab, std::size_t family, int wafers_per_lot,
                            Notes &notes) {
  FamilyDowntime result;
  std::vector<const Breakdown *> breakdowns;
  std::vector<Slot> by_kind[3];
  for (const Attachment &a : fab.attachments) {
    if (std::find(a.families.begin(), a.families.end(), family) == a.families.end()) continue;
    if (a.first_occurrence)
      notes.left_out("first occurrences of downtimes (the engine staggers them itself)");
    if (!a.maintenance) {
      const Breakdown &b = fab.breakdowns[a.calendar];
      if (!b.by_time) {
        notes.left_out("breakdowns counted by pieces (the engine counts failures in time)");
        continue;
      }
      breakdowns.push_back(&b);
      continue;
    }
    const Maintenance &m = fab.maintenances[a.calendar];
    if (m.duration <= 0) continue;
    if (!m.duration_distribution.empty() && m.duration_distribution != "constant")
      notes.approximated("maintenance durations with a spread taken at their mean");
    by_kind[static_cast<int>(m.kind)].push_back({m.kind, m.interval, m.duration});
  }

  if (!breakdowns.empty()) {
    // Failures of several calendars add up; the repair mean is weighted by rate.
    double rate = 0.0, repair = 0.0;
    for (const Breakdown *b : breakdowns) {
      rate += 1.0 / b->mean_to_failure;
      repair += b->mean_repair / b->mean_to_failure;
    }
    const double mtbf = 1.0 / rate;
    const double mttr = repair / rate;
    double failure_shape = 1.0, repair_shape = 1.0;
    if (breakdowns.size() > 1) {
      notes.approximated("breakdown calendars merged into one per family", 1);
    } else {
      const Breakdown &b = *breakdowns.front();
      failure_shape = shape_of(b.failure_distribution, b.mean_to_failure, std::nullopt, notes);
      repair_shape = shape_of(b.repair_distribution, b.mean_repair, b.repair_spread, notes);
    }
    if (mttr >= 0.5) {
      result.mtbf = encode_gamma(mtbf, failure_shape, notes);
      result.mttr = encode_gamma(mttr, repair_shape, notes);
      result.availability -= mttr / (mtbf + mttr);
    }
  }

  // Three kinds do not fit two slots: maintenance by lots is then counted in wafers.
  auto &by_time = by_kind[static_cast<int>(MaintenanceKind::kTime)];
  auto &by_wafers = by_kind[static_cast<int>(MaintenanceKind::kWafers)];
  auto &by_lots = by_kind[static_cast<int>(MaintenanceKind::kLots)];
  if (!by_time.empty() && !by_wafers.empty() && !by_lots.empty()) {
    for (const Slot &s : by_lots)
      by_wafers.push_back({MaintenanceKind::kWafers, s.interval * wafers_per_lot, s.duration});
    notes.approximated("maintenances by lots counted in wafers (" + std::to_string(wafers_per_lot) +
                           " a lot) to fit two slots",
                       static_cast<long>(by_lots.size()));
    by_lots.clear();
  }

  std::vector<Slot> slots;
  std::vector<std::vector<Slot>> groups;
  for (auto &kind : by_kind) {
    std::stable_sort(kind.begin(), kind.end(),
                     [](const Slot &a, const Slot &b) { return a.interval < b.interval; });
    if (!kind.empty()) groups.push_back(kind);
  }
  if (groups.size() == 1 && groups.front().size() > 2) {
    // One kind: the most frequent maintenance keeps its own slot.
    const auto &only = groups.front();
    slots.push_back(only.front());
    slots.push_back(merge(std::vector<Slot>(only.begin() + 1, only.end())));
    notes.approximated("maintenances merged into a shared slot",
                       static_cast<long>(only.size()) - 1);
  } else if (groups.size() == 1) {
    slots = groups.front();
  } else {
    for (const auto &group : groups) {
      slots.push_back(merge(group));
      if (group.size() > 1)
        notes.approximated("maintenances merged into a shared slot",
                           static_cast<long>(group.size()));
    }
  }

  for (std::size_t i = 0; i < slots.size() && i < 2; ++i) {
    std::int32_t &interval = i == 0 ? result.maint1_interval : result.maint2_interval;
    std::int32_t &duration = i == 0 ? result.maint1_duration : result.maint2_duration;
    encode_slot(slots[i], interval, duration, notes);
    switch (slots[i].kind) {
      case MaintenanceKind::kTime:
        result.availability -= static_cast<double>(duration) / (interval + duration);
        break;
      case MaintenanceKind::kLots:
        result.count_minutes_per_lot += static_cast<double>(duration) / (interval - kByLots);
        break;
      case MaintenanceKind::kWafers:
        result.count_minutes_per_wafer += static_cast<double>(duration) / (interval - kByWafers);
        break;
    }
  }
  result.availability = std::max(result.availability, 0.01);
  return result;
}

}  // namespace tavrin::fab_import
