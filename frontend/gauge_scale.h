// The common scale of the buffer gauges and which gauge is marked red: the scale
// follows the mean of the largest buffer of the last ten updates, and is pushed
// up by any buffer above it, which then takes the red mark.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace morvanta {

class GaugeScale {
 public:
  // Starts over: scale 1, mark on gauge 1 (not yet drawn red).
  void init();
  // After the gauges are gone: scale 0, no mark.
  void clear();
  // One update with a value per gauge (values.size() is the gauge count).
  // Returns true when the maximum label shows the scale again (updates 1, 11, 21, ...).
  bool update(std::span<const int32_t> values);

  int32_t scale() const { return scale_; }
  int32_t highlighted() const { return highlighted_; }
  // The gauge drawn red, or -1 while none is.
  int32_t red_gauge() const { return red_gauge_; }
  int32_t update_count() const { return update_count_; }

 private:
  static constexpr int kRecentCount = 10;
  int32_t scale_ = 1;
  int32_t highlighted_ = 1;
  int32_t red_gauge_ = -1;
  int32_t update_count_ = 0;
  std::array<int32_t, kRecentCount> recent_maxima_{};
};

}  // namespace morvanta
