// Summaries of design points and of their paired differences (see paired_differences.h).
#include "experiments/paired_differences.h"

#include <vector>

namespace tavrin::experiments {

// Works from the point's side: a replication or measure that the base lacks is skipped. With
// values 12 and 15 for replications 0 and 1, and a base of 10 and 9 for replications 0 and 2, only
// 12 - 10 = 2 is summarised.
std::map<MeasureKey, Summary> paired_differences(const PointRuns &point, const PointRuns &base) {
  std::map<MeasureKey, std::vector<double>> differences;
  for (const auto &[replication, measures] : point) {
    const auto partner = base.find(replication);
    if (partner == base.end()) continue;
    for (const auto &[key, value] : measures) {
      const auto other = partner->second.find(key);
      // The list is created only when there is a value to add, so summarise() is not handed an
      // empty one.
      if (other != partner->second.end()) differences[key].push_back(value - other->second);
    }
  }
  std::map<MeasureKey, Summary> summaries;
  for (const auto &[key, values] : differences) summaries[key] = summarise(values);
  return summaries;
}

std::map<MeasureKey, Summary> point_summaries(const PointRuns &runs) {
  std::map<MeasureKey, std::vector<double>> values;
  // Replications are visited in ascending order and their numbers dropped; a measure absent from
  // some runs is summarised over fewer values.
  for (const auto &[replication, measures] : runs)
    for (const auto &[key, value] : measures) values[key].push_back(value);
  std::map<MeasureKey, Summary> summaries;
  for (const auto &[key, list] : values) summaries[key] = summarise(list);
  return summaries;
}

}  // namespace tavrin::experiments
