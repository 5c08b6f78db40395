// Breakdowns and preventive maintenance of a tool family in the engine's terms:
// one failure and one repair time with their gamma shapes, and two maintenance
// slots, by time, by processed lots or by processed wafers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fab_tables.h"
#include "model.h"

namespace tavrin::fab_import {

struct FamilyDowntime {
  std::int32_t mtbf = 0, mttr = 0;  // shapes encoded; 0: no breakdowns
  std::int32_t maint1_interval = 0, maint1_duration = 0;
  std::int32_t maint2_interval = 0, maint2_duration = 0;
  double availability = 1.0;             // share of time not down for breakdowns and
                                         // maintenance by time
  double count_minutes_per_wafer = 0.0;  // maintenance counted by wafers, per wafer
  double count_minutes_per_lot = 0.0;    // maintenance counted by lots (batches), per lot
};

// The downtimes attached to family `family`. Several breakdowns are merged into
// one with the summed failure rate and the same share of time down; more than
// two maintenances are merged, per kind, into one slot that keeps their share
// of time (or of work) down. Every merge and rounding is noted.
FamilyDowntime map_downtime(const FabTables &fab, std::size_t family, int wafers_per_lot,
                            Notes &notes);

// The engine's encoding of a mean with a gamma shape: shape tenths × 100000 +
// mean; the mean is kept below 100000 minutes.
std::int32_t encode_gamma(double mean_minutes, double shape, Notes &notes);

}  // namespace tavrin::fab_import
