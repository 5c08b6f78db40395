// The differences of a sweep's design points from its first one, paired by seed:
// replication k of every design point runs with the same seed (common random
// numbers), so the difference of a measure is taken run by run, replication k of
// the point minus replication k of the first point, and summarised like any other
// set of values. Pairing removes the part of the noise the two runs share, so the
// interval of a difference is narrower than the two points' intervals suggest.
#pragma once

#include <map>

#include "experiments/run_measures.h"
#include "experiments/statistics.h"

namespace tavrin::experiments {

// The measures of the counted runs of one design point, by replication number.
using PointRuns = std::map<int, RunMeasures>;

// Per measure, the summary of (point − base) over the replications both have.
std::map<MeasureKey, Summary> paired_differences(const PointRuns &point, const PointRuns &base);

// Per measure, the summary of its values over the runs of one design point.
std::map<MeasureKey, Summary> point_summaries(const PointRuns &runs);

}  // namespace tavrin::experiments
