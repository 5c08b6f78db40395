// WIP mean and variance from the status lines (see wip_statistics.h).
#include "studies/wip_statistics.h"

namespace tavrin::studies {

void WipStatistics::start(int use_minutes, int total_minutes) {
  *this = WipStatistics();
  // Without a total time no status line comes after the start.
  use_percent_ = total_minutes > 0
                     ? static_cast<int>(static_cast<double>(use_minutes) * 100.0 / total_minutes)
                     : 100;
}

void WipStatistics::sample(int progress, int wip) {
  if (progress <= use_percent_) return;
  sum_ += wip;
  const int n = progress - use_percent_;
  mean_ = static_cast<double>(sum_) / n;
  squared_deviations_ += (mean_ - wip) * (mean_ - wip);
  if (n > 1) variance_ = squared_deviations_ / n / (n - 1);
}

}  // namespace tavrin::studies
