// The engine's periodic status line (" status = 7%   wip = 120;  ") and the WIP
// statistics the desktop program gathers from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvanta {

struct StatusLine {
  std::string percent_text;  // the four characters after "= ", e.g. "7%  "
  int32_t progress = 0;      // the percentage
  std::string wip_text;      // the text between "wip =" and ";", e.g. " 120"
  int32_t wip = 0;
};

// Recognises a status line: a text holding "=" whose percentage and WIP convert.
// Any other text gives nullopt and is shown as a plain message.
std::optional<StatusLine> parse_status_line(std::string_view text);

// The percentage of the total time after which WIP samples are collected: the
// -use minutes as a share of the -t minutes, truncated. Without a positive total
// time no sample is ever collected (100).
int32_t statistics_start_percent(int32_t use_minutes, int32_t total_minutes);

// Running statistics of the WIP samples taken once per percent of progress after
// the statistics start.
class WipStatistics {
 public:
  void reset() { *this = WipStatistics{}; }
  void add_sample(int32_t progress, int32_t start_percent, int32_t wip);

  int64_t sum() const { return sum_; }
  double mean() const { return mean_; }
  double squared_deviations() const { return squared_deviations_; }
  double mean_variance() const { return mean_variance_; }

 private:
  int64_t sum_ = 0;
  double mean_ = 0;
  double squared_deviations_ = 0;
  double mean_variance_ = 0;
};

}  // namespace morvanta
