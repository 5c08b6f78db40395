// Measures of a run from its output files (see run_measures.h).
#include "experiments/run_measures.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "experiments/statistics.h"
#include "experiments/tab_fields.h"

namespace tavrin::experiments {

namespace {

namespace fs = std::filesystem;

// One delivered lot, as .exo lists it.
struct Lot {
  int process = 0;
  int product = 0;
  int wafers = 0;
  int due = 0;
  // In minutes on the same clock as the start of the measurement period, with which
  // add_lot_measures() compares it.
  int stop = 0;
  int cycle_time = 0;
};

std::string with_extension(const fs::path &stem, const char *extension) {
  return stem.string() + extension;
}

// The extra %c detects trailing text: "12" converts one item and is accepted, "12x" converts two
// and is refused, and an empty text converts none. The value may have been overwritten even when
// the result is false.
bool whole_number(const std::string &text, int &value) {
  char end = 0;
  return std::sscanf(text.c_str(), "%d%c", &value, &end) == 1;
}

// The lots of .exo, from its fourth line on: eight fields (lot, proc, prod, wafers,
// prio, start, due, stop), then the cycle time in the column of its process.
std::vector<Lot> read_lots(const fs::path &file) {
  std::ifstream in(file);
  std::vector<Lot> lots;
  std::string line;
  // The reads in the condition do the skipping, so the body is empty. A missing or shorter file
  // leaves the stream failed, and the loop below then finds no lots.
  for (int header = 0; header < 3 && std::getline(in, line); ++header) {
  }
  while (std::getline(in, line)) {
    // With a carriage return left on it, the last field would fail whole_number() and the lot
    // would be dropped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto fields = tab_fields(line);
    int values[8];
    Lot lot;
    if (fields.size() < 9) continue;
    // The cycle time is taken from the last field because its column varies with the process. The
    // eight leading fields must all be whole numbers too, even those not kept, or the line is
    // skipped.
    bool complete = whole_number(fields.back(), lot.cycle_time);
    for (int i = 0; i < 8 && complete; ++i) complete = whole_number(fields[i], values[i]);
    if (!complete) continue;
    lot.process = values[1];
    lot.product = values[2];
    lot.wafers = values[3];
    lot.due = values[6];
    lot.stop = values[7];
    lots.push_back(lot);
  }
  return lots;
}

// "Process 3: theoretical cycle time 545 minutes" lines of the .out summary.
std::map<int, int> read_raw_process_times(const fs::path &file) {
  std::ifstream in(file);
  std::map<int, int> times;
  for (std::string line; std::getline(in, line);) {
    int process = 0, minutes = 0;
    // The count of 2 confirms both numbers and the text between them. A missing file gives an
    // empty map, which costs the run its flow factors but nothing else.
    if (std::sscanf(line.c_str(), "Process %d: theoretical cycle time %d minutes", &process,
                    &minutes) == 2)
      times[process] = minutes;
  }
  return times;
}

// Takes the times by value because it sorts them, leaving the caller's list in its order. An empty
// list adds no measures, so a group without lots does not enter the statistics as a cycle time of
// zero.
void add_cycle_times(RunMeasures &measures, Scope scope, int entity, std::vector<double> times) {
  if (times.empty()) return;
  std::sort(times.begin(), times.end());
  double sum = 0.0;
  for (const double time : times) sum += time;
  measures[{scope, entity, Kind::kCycleTimeMean}] = sum / static_cast<double>(times.size());
  measures[{scope, entity, Kind::kCycleTimeP50}] = percentile(times, 0.50);
  measures[{scope, entity, Kind::kCycleTimeP90}] = percentile(times, 0.90);
  measures[{scope, entity, Kind::kCycleTimeP95}] = percentile(times, 0.95);
}

void add_lot_measures(RunMeasures &measures, const RunFiles &files) {
  std::vector<double> all;
  std::map<int, std::vector<double>> by_process, by_product;
  int wafers = 0, on_time = 0;
  // The lots delivered after the start of the measurement period, as the engine
  // counts its lots out.
  for (const Lot &lot : read_lots(with_extension(files.stem, ".exo"))) {
    // A lot that stops exactly at the start of the period is outside it: with a use minute of
    // 1000, a stop at 1000 is skipped and one at 1001 counts.
    if (lot.stop <= files.use_minute) continue;
    all.push_back(lot.cycle_time);
    by_process[lot.process].push_back(lot.cycle_time);
    by_product[lot.product].push_back(lot.cycle_time);
    wafers += lot.wafers;
    if (lot.stop <= lot.due) ++on_time;
  }
  // Lots and wafers out are recorded even when they are zero, since no output is a result; the
  // on-time share is left out then, as it would divide by zero.
  measures[{Scope::kFab, 0, Kind::kLotsOut}] = static_cast<double>(all.size());
  measures[{Scope::kFab, 0, Kind::kWafersOut}] = wafers;
  if (!all.empty())
    measures[{Scope::kFab, 0, Kind::kOnTimeShare}] = static_cast<double>(on_time) / all.size();
  add_cycle_times(measures, Scope::kFab, 0, all);
  const auto raw_times = read_raw_process_times(with_extension(files.stem, ".out"));
  for (const auto &[process, times] : by_process) {
    // Must come before the flow factor, which reads the mean stored here. A mean of 1090 minutes
    // over a theoretical 545 gives a flow factor of 2.
    add_cycle_times(measures, Scope::kProcess, process, times);
    const auto raw = raw_times.find(process);
    if (raw != raw_times.end() && raw->second > 0)
      measures[{Scope::kProcess, process, Kind::kFlowFactor}] =
          measures[{Scope::kProcess, process, Kind::kCycleTimeMean}] / raw->second;
  }
  for (const auto &[product, times] : by_product)
    add_cycle_times(measures, Scope::kProduct, product, times);
}

void add_toolset_measures(RunMeasures &measures, const fs::path &file) {
  // The usage of the single machines in each row is not turned into measures; only the averages of
  // the tool set are.
  for (const auto &row : read_usage_table(file)) {
    measures[{Scope::kToolset, row.toolset, Kind::kUsagePercent}] = row.usage_percent;
    measures[{Scope::kToolset, row.toolset, Kind::kBufferMean}] = row.buffer_mean;
    measures[{Scope::kToolset, row.toolset, Kind::kWaitMean}] = row.wait_mean;
  }
}

// "operator 1  minutes: 75801  number of operators: 23"
void add_operator_measures(RunMeasures &measures, const fs::path &file) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    int group = 0, operators = 0;
    long long minutes = 0;
    // A space in the format matches any run of blanks, so the double spaces of the line are
    // accepted. The minutes are read only to reach the number of operators.
    if (std::sscanf(line.c_str(), "operator %d minutes: %lld number of operators: %d", &group,
                    &minutes, &operators) == 3)
      measures[{Scope::kOperatorGroup, group, Kind::kOperators}] = operators;
  }
}

// The time-weighted mean of the WIP series over the measurement period: each
// value holds from its minute until the next change; before the first, WIP is 0.
bool add_traced_wip(RunMeasures &measures, const fs::path &file, int use, int total) {
  std::ifstream in(file);
  std::string line;
  // The first line is a heading and is passed over. Without it there is no trace, and false tells
  // the caller to use the status lines instead.
  if (!in || !std::getline(in, line)) return false;
  double area = 0.0;
  long long from = use;  // the minutes before `from` are counted
  int wip = 0;
  while (std::getline(in, line)) {
    int minute = 0, value = 0;
    if (std::sscanf(line.c_str(), "%d\t%d", &minute, &value) != 2) continue;
    if (minute > from) {
      // A change after the end of the run is cut off at total, so the old value is counted up to
      // there and later lines add nothing.
      const long long until = std::min<long long>(minute, total);
      if (until > from) area += static_cast<double>(wip) * static_cast<double>(until - from);
      from = std::max<long long>(from, until);
    }
    // Also done for changes before the period, so that the level already reached at its start is
    // carried into it.
    wip = value;
  }
  // The last value holds to the end of the run, since no further change closes its stretch.
  if (total > from) area += static_cast<double>(wip) * static_cast<double>(total - from);
  measures[{Scope::kFab, 0, Kind::kWipMean}] = area / (total - use);
  return true;
}

// The mean of the WIP of the status lines (one per percent of the total time)
// after the start of the measurement period.
void add_sampled_wip(RunMeasures &measures, const fs::path &log, int use, int total) {
  // The fraction is cut off: use 1005 of 10000 gives 10, and samples count from 11 percent on.
  // Multiplying as double avoids an int overflow for long runs.
  const int use_percent = static_cast<int>(static_cast<double>(use) * 100.0 / total);
  long long sum = 0;
  int samples = 0;
  for (const auto &[percent, wip] : read_status_samples(log)) {
    if (percent <= use_percent) continue;
    sum += wip;
    ++samples;
  }
  // Stored under a kind of its own, so that sampled means are not averaged with traced ones across
  // runs.
  if (samples > 0)
    measures[{Scope::kFab, 0, Kind::kWipMeanSampled}] = static_cast<double>(sum) / samples;
}

const char *kind_name(Kind kind) {
  // Having no default lets compilers warn about an enumerator without a name.
  switch (kind) {
    case Kind::kLotsOut:
      return "lots_out";
    case Kind::kWafersOut:
      return "wafers_out";
    case Kind::kOnTimeShare:
      return "on_time_share";
    case Kind::kWipMean:
      return "wip_mean";
    case Kind::kWipMeanSampled:
      return "wip_mean_sampled";
    case Kind::kCycleTimeMean:
      return "cycle_time_mean";
    case Kind::kCycleTimeP50:
      return "cycle_time_p50";
    case Kind::kCycleTimeP90:
      return "cycle_time_p90";
    case Kind::kCycleTimeP95:
      return "cycle_time_p95";
    case Kind::kFlowFactor:
      return "flow_factor";
    case Kind::kUsagePercent:
      return "usage_percent";
    case Kind::kBufferMean:
      return "buffer_mean";
    case Kind::kWaitMean:
      return "wait_mean";
    case Kind::kOperators:
      return "operators";
  }
  return "";
}

const char *scope_name(Scope scope) {
  switch (scope) {
    case Scope::kFab:
      return "";
    case Scope::kProcess:
      return "process_";
    case Scope::kProduct:
      return "product_";
    case Scope::kToolset:
      return "toolset_";
    case Scope::kOperatorGroup:
      return "operator_group_";
  }
  return "";
}

}  // namespace

std::string measure_name(const MeasureKey &key) {
  // Fab-wide measures have no entity, so "lots_out" stands alone, while others read like
  // "process_3.flow_factor".
  if (key.scope == Scope::kFab) return kind_name(key.kind);
  return scope_name(key.scope) + std::to_string(key.entity) + "." + kind_name(key.kind);
}

// The rows of .use: tool set, mean wait, mean occupancy (buffer length) and
// average usage, then the usage of each machine; the title and heading lines do
// not begin with a number.
std::vector<ToolsetUsage> read_usage_table(const fs::path &file) {
  std::ifstream in(file);
  std::vector<ToolsetUsage> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    ToolsetUsage row;
    // A line that does not yield all four numbers is skipped, which also drops the headings.
    if (!(fields >> row.toolset >> row.wait_mean >> row.buffer_mean >> row.usage_percent)) continue;
    for (double usage = 0.0; fields >> usage;) row.machine_usage_percent.push_back(usage);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::pair<int, int>> read_status_samples(const fs::path &log) {
  std::ifstream in(log);
  std::vector<std::pair<int, int>> samples;
  for (std::string line; std::getline(in, line);) {
    int percent = 0, wip = 0;
    // The doubled percent sign matches a literal one, as in "status 42% wip 310", which gives the
    // pair (42, 310).
    if (std::sscanf(line.c_str(), "status %d%% wip %d", &percent, &wip) == 2)
      samples.emplace_back(percent, wip);
  }
  return samples;
}

RunMeasures read_run_measures(const RunFiles &files) {
  RunMeasures measures;
  add_lot_measures(measures, files);
  const int use = files.use_minute, total = files.total_minutes;
  // The trace is tried first and the samples only when it is absent. A run whose period is empty
  // (total not above use) gets neither WIP measure, which also keeps both from dividing by zero.
  if (total > use && !add_traced_wip(measures, with_extension(files.stem, ".wip"), use, total))
    add_sampled_wip(measures, files.log, use, total);
  add_toolset_measures(measures, with_extension(files.stem, ".use"));
  add_operator_measures(measures, with_extension(files.stem, ".opo"));
  return measures;
}

}  // namespace tavrin::experiments
