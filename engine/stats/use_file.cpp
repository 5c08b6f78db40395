// The buffer and machine usage table (".use").
#include <iomanip>

#include "frame/reporting.h"
#include "stats/final_output_files.h"

namespace tavrin {

namespace {

// Share of the measured period, in single precision like every usage figure. A
// period that is not positive (a later, smaller -t) measures nothing: 0.
float share(std::int64_t amount, std::int64_t period) {
  if (period <= 0) return 0.0f;
  return static_cast<float>(amount) / static_cast<float>(period);
}

// The cast cuts the fraction off instead of rounding: a share of 2/3 becomes 66, and a share below
// one percent shows as 0.
int percent(float value) {
  return static_cast<int>(value * 100.0f);
}

}  // namespace

bool write_use_table(const std::string &name, const std::string &end_time_text,
                     const std::vector<ToolsetUsage> &toolsets, std::int64_t period) {
  platform::OutputFile out(name, platform::FileMode::kReplace);
  if (!out.is_open()) {
    log_line("\nCould not open " + name + ".");
    return false;
  }
  out << "Buffer and machine usage   " << end_time_text << "\n\n";
  out << "toolset  mean    mean     average   per machine\n";
  out << "number   wait  occupancy  usage[%]  usage[%]\n";
  out << std::fixed << std::right;
  for (std::size_t t = 0; t < toolsets.size(); ++t) {
    const ToolsetUsage &usage = toolsets[t];
    // Whole-number division, so a wait_sum of 100 over 3 arrivals gives 33; without arrivals the
    // result is 0 instead of a division by zero.
    const std::int64_t mean_wait = usage.arrivals > 0 ? usage.wait_sum / usage.arrivals : 0;
    float share_sum = 0.0f;
    for (std::int32_t busy : usage.busy_minutes) share_sum += share(busy, period);
    // The mean is taken before the cut to whole percent: busy times of 720 and 360 in a period of
    // 1440 give 0.5 and 0.25, so the mean of 0.375 prints as 37 beside 50 and 25.
    const float mean_share = usage.busy_minutes.empty()
                                 ? 0.0f
                                 : share_sum / static_cast<float>(usage.busy_minutes.size());
    // setw holds for the next value only, so it is repeated. Occupancy is a plain ratio with one
    // decimal, not a percentage.
    out << std::setw(3) << t << "   " << std::setw(7) << mean_wait << "  " << std::setw(7)
        << std::setprecision(1) << share(usage.occupancy_sum, period) << ' ' << std::setw(7)
        << percent(mean_share) << "   ";
    for (std::int32_t busy : usage.busy_minutes) {
      out << std::setw(7) << percent(share(busy, period)) << ' ';
    }
    out << '\n';
  }
  return finish_output_file(out);
}

}  // namespace tavrin
