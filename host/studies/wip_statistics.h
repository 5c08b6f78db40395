// The WIP statistics a host gathers from the engine's status lines (" status = 42%
// wip = 120;  ", one per percent of progress): from the start of the statistics (-use)
// on, the running mean of the WIP samples and the variance of that mean.
#pragma once

namespace tavrin::studies {

class WipStatistics {
 public:
  // Starts anew for a run of total_minutes whose statistics start at use_minutes.
  void start(int use_minutes, int total_minutes);

  // One status line: progress in percent and the WIP it reports. Samples count from
  // the first percentage above the statistics start; the n-th is at that start + n.
  void sample(int progress, int wip);

  int use_percent() const { return use_percent_; }
  double mean() const { return mean_; }
  double variance() const { return variance_; }

 private:
  // Until a run's statistics start is known, no status line counts.
  int use_percent_ = 100;
  long long sum_ = 0;
  double mean_ = 0.0;
  double squared_deviations_ = 0.0;
  double variance_ = 0.0;
};

}  // namespace tavrin::studies
