// The measures of one finished run, read from its output files: lots and wafers
// out, cycle times (mean and percentiles) of all lots, per process and per product,
// flow factors, the share of lots on time, the mean WIP, per tool set the usage,
// mean buffer length and mean wait, and the operators needed per group.
#pragma once

#include <compare>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::experiments {

enum class Scope { kFab, kProcess, kProduct, kToolset, kOperatorGroup };

// Listed in the order in which a summary shows them within a scope.
enum class Kind {
  kLotsOut,
  kWafersOut,
  kOnTimeShare,
  kWipMean,
  kWipMeanSampled,
  kCycleTimeMean,
  kCycleTimeP50,
  kCycleTimeP90,
  kCycleTimeP95,
  kFlowFactor,
  kUsagePercent,
  kBufferMean,
  kWaitMean,
  kOperators,
};

struct MeasureKey {
  Scope scope = Scope::kFab;
  int entity = 0;  // process, product, tool set or operator group number; 0 for the fab
  Kind kind = Kind::kLotsOut;
  auto operator<=>(const MeasureKey &) const = default;
};

// "cycle_time_mean", "process_3.flow_factor", "toolset_0.usage_percent", ...
std::string measure_name(const MeasureKey &key);

using RunMeasures = std::map<MeasureKey, double>;

// Where a run left its results and which minutes count.
struct RunFiles {
  std::filesystem::path stem;  // output directory and base name: stem + ".exo" etc.
  std::filesystem::path log;   // the runner's output of the run (status lines)
  int use_minute = 0;          // -use: the measurement period starts here ...
  int total_minutes = 200000;  // ... and ends at -t
};

// Reads what the run's files give. A file the run did not write leaves out the
// measures that need it: .exo (absent: no lot was delivered) gives the lot
// measures, the .out summary the raw process times of the flow factors, .use the
// tool set measures, .opo (-op) the operators, .wip (-trace) the mean WIP, and the
// status lines of the log a sampled mean WIP where there is no .wip.
RunMeasures read_run_measures(const RunFiles &files);

// One row of a .use file.
struct ToolsetUsage {
  int toolset = 0;
  double wait_mean = 0.0;      // minutes, whole run
  double buffer_mean = 0.0;    // lots, measurement period
  double usage_percent = 0.0;  // mean over the machines, measurement period
  std::vector<double> machine_usage_percent;
};
std::vector<ToolsetUsage> read_usage_table(const std::filesystem::path &file);

// The runner's status lines in a run's log ("status  42%  wip 120"): progress in
// percent of the total time and WIP, in log order.
std::vector<std::pair<int, int>> read_status_samples(const std::filesystem::path &log);

}  // namespace tavrin::experiments
