#include "gauge_scale.h"

#include <algorithm>
#include <numeric>

namespace morvanta {

void GaugeScale::init() {
  scale_ = 1;
  highlighted_ = 1;
  red_gauge_ = -1;
  update_count_ = 0;
  recent_maxima_.fill(0);
}

void GaugeScale::clear() {
  init();
  scale_ = 0;
}

bool GaugeScale::update(std::span<const int32_t> values) {
  const int32_t largest =
      values.empty() ? 1 : std::max(1, *std::max_element(values.begin(), values.end()));
  // Summed in 64 bits: ten maxima near the int limit must not overflow.
  if (update_count_ < kRecentCount) {
    recent_maxima_[update_count_] = largest;
    const int64_t sum = std::accumulate(recent_maxima_.begin(),
                                        recent_maxima_.begin() + update_count_ + 1, int64_t{0});
    scale_ = static_cast<int32_t>(sum / (update_count_ + 1));
  } else {
    recent_maxima_[update_count_ % kRecentCount] = largest;
    const int64_t sum = std::accumulate(recent_maxima_.begin(), recent_maxima_.end(), int64_t{0});
    scale_ = static_cast<int32_t>(sum / kRecentCount);
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto gauge = static_cast<int32_t>(i);
    if (values[i] > scale_) {
      scale_ = values[i];
      if (gauge != highlighted_) {
        // The previous mark turns black; a mark on a gauge that does not exist
        // (gauge 1 of a single tool set) has nothing to turn black.
        red_gauge_ = gauge;
        highlighted_ = gauge;
      }
    }
  }
  const bool show_scale = update_count_ % kRecentCount == 0;
  ++update_count_;
  return show_scale;
}

}  // namespace morvanta
