// The summary of a study from its runs' files (see collect.h).
#include "experiments/collect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>

#include "experiments/paired_differences.h"
#include "experiments/summary_file.h"

namespace tavrin::experiments {

namespace {

namespace fs = std::filesystem;

// Ending by which collect_path() recognises plans in a folder; a plan file named directly may have
// any name.
constexpr std::string_view kPlanSuffix = "_plan.tsv";

// The status of the last exit status line of a log; nullopt when there is none.
std::optional<int> logged_exit_status(const fs::path &log) {
  // Reading on to the end lets the last status line win. A log that cannot be opened yields no
  // lines and so looks like one without a status.
  std::ifstream in(log);
  std::optional<int> status;
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, kExitStatusPrefix.size(), kExitStatusPrefix) == 0)
      status = std::atoi(line.c_str() + kExitStatusPrefix.size());
  return status;
}

std::string block_prefix(const DesignPoint &point) {
  return "job" + std::to_string(point.number);
}

// "4403.2 [4301.5, 4504.9]"
std::string mean_and_interval(const Summary &summary) {
  char text[96];
  // A NaN lower bound means there is no interval to show, so only the mean is printed.
  if (std::isnan(summary.ci_low))
    std::snprintf(text, sizeof text, "%.6g", summary.mean);
  else
    std::snprintf(text, sizeof text, "%.6g [%.6g, %.6g]", summary.mean, summary.ci_low,
                  summary.ci_high);
  return text;
}

// The fab-wide measures of every design point on standard output.
void print_overview(const StudyPlan &plan, const std::vector<SummaryBlock> &blocks,
                    std::FILE *out) {
  // Rows are gathered by measure first because design points need not have the same measures. This
  // relies on the blocks of the points coming first and in plan order; the blocks of differences
  // after them are not printed.
  std::map<MeasureKey, std::vector<std::string>> lines;
  for (std::size_t p = 0; p < plan.points.size(); ++p)
    for (const auto &[key, summary] : blocks[p].values)
      if (key.scope == Scope::kFab) {
        auto &cells = lines[key];
        // Resizing fills only a new row with "-", so a point without the measure keeps the dash
        // while cells set by earlier points stay as they are.
        cells.resize(plan.points.size(), "-");
        cells[p] = mean_and_interval(summary);
      }
  std::fprintf(out, "%-18s", "measure");
  for (const auto &point : plan.points)
    std::fprintf(out, "  %-32s",
                 plan.sweep ? (block_prefix(point) + ": mean [95 % interval]").c_str()
                            : "mean [95 % interval]");
  std::fputc('\n', out);
  for (const auto &[key, cells] : lines) {
    std::fprintf(out, "%-18s", measure_name(key).c_str());
    for (const auto &cell : cells) std::fprintf(out, "  %-32s", cell.c_str());
    std::fputc('\n', out);
  }
}

}  // namespace

// Shares its prefix with logged_exit_status(), which reads the number back: "tavrin study: exit
// status 137" yields 137, the status of a run ended by signal 9.
std::string exit_status_line(int status) {
  return std::string(kExitStatusPrefix) + std::to_string(status);
}

std::string left_out_text(const StudyPlan &plan, const RunReport &report) {
  std::string why;
  // A counted run returns at once with an empty text; the other states only choose the reason, and
  // the sentence around it is built once below.
  switch (report.state) {
    case RunState::kCounted:
      return {};
    case RunState::kFailed:
      why = "failed with exit status " + std::to_string(report.exit_status);
      break;
    case RunState::kUnfinished:
      why = "did not finish";
      break;
    case RunState::kNotRun:
      why = "was not run";
      break;
  }
  return plan.describe(report.run) + " " + why + " and is left out of the statistics (log " +
         report.run.log.string() + ")";
}

std::vector<RunReport> run_reports(const StudyPlan &plan) {
  std::vector<RunReport> reports;
  for (const auto &run : plan.runs()) {
    RunReport &report = reports.emplace_back();
    report.run = run;
    std::error_code error;
    // The report keeps its initial state kNotRun when there is no log. The error_code form makes a
    // failed check count the same way instead of throwing.
    if (!fs::exists(run.log, error)) continue;
    const auto status = logged_exit_status(run.log);
    if (!status) {
      report.state = RunState::kUnfinished;
    } else if (*status != 0) {
      report.state = RunState::kFailed;
      report.exit_status = *status;
    } else {
      report.state = RunState::kCounted;
    }
  }
  return reports;
}

// Collecting goes through four steps: sort out the runs by state, read the measures of the counted
// ones, build the blocks, then write the file. A run left out does not stop the rest, but it does
// make the returned status 1.
int collect_study(const StudyPlan &plan, std::FILE *out, std::FILE *err) {
  std::vector<PointRuns> points(plan.points.size());
  int counted = 0;
  const auto reports = run_reports(plan);
  for (const auto &report : reports) {
    if (report.state != RunState::kCounted) {
      if (err) std::fprintf(err, "tavrin: %s\n", left_out_text(plan, report).c_str());
      continue;
    }
    ++counted;
    RunFiles files;
    files.stem = plan.stem(report.run);
    files.log = report.run.log;
    files.use_minute = plan.use_minute(report.run.point);
    files.total_minutes = plan.total_minutes(report.run.point);
    // Filed under the replication number and not appended, so that a gap left by a failed run does
    // not shift later ones and paired_differences() still matches equal replications.
    points[static_cast<std::size_t>(report.run.point)][report.run.replication] =
        read_run_measures(files);
  }

  std::vector<SummaryBlock> blocks;
  // One block per design point, even when none of its runs counted, so that blocks[p] belongs to
  // plan.points[p] as print_overview() expects. Only a sweep needs the job prefix to tell them
  // apart.
  for (std::size_t p = 0; p < points.size(); ++p)
    blocks.push_back({plan.sweep ? block_prefix(plan.points[p]) : "", point_summaries(points[p])});
  // Starts at 1 because the first point is the base of each difference. With points numbered 1 to
  // 3 the prefixes are "job2-job1" and "job3-job1"; a single point gives no such block.
  for (std::size_t p = 1; p < points.size(); ++p)
    blocks.push_back({block_prefix(plan.points[p]) + "-" + block_prefix(plan.points[0]),
                      paired_differences(points[p], points[0])});
  std::string error;
  // The file is written before anything goes to standard output, so a failed write returns without
  // announcing a summary.
  if (!write_summary(plan.summary_file(), blocks, error)) {
    if (err) std::fprintf(err, "tavrin: %s\n", error.c_str());
    return 1;
  }
  const int runs = static_cast<int>(reports.size());
  if (out) {
    print_overview(plan, blocks, out);
    std::fprintf(out, "Summary of %d of %d runs: %s\n", counted, runs, plan.summary_file().c_str());
    std::fflush(out);
  }
  if (err && counted < runs)
    std::fprintf(err, "tavrin: %d of %d runs left out of the statistics\n", runs - counted, runs);
  return counted == runs ? 0 : 1;
}

int collect_path(const std::string &path, std::FILE *out, std::FILE *err) {
  std::vector<fs::path> plans;
  std::error_code error;
  if (fs::is_directory(path, error)) {
    for (const auto &entry : fs::directory_iterator(path, error)) {
      const std::string name = entry.path().filename().string();
      // The strict comparison leaves out a file named just "_plan.tsv" and keeps the subtraction
      // below from wrapping around.
      if (name.size() > kPlanSuffix.size() &&
          name.compare(name.size() - kPlanSuffix.size(), kPlanSuffix.size(), kPlanSuffix) == 0)
        plans.push_back(entry.path());
    }
    // Directory iteration has no defined order; sorting makes the output order repeatable.
    std::sort(plans.begin(), plans.end());
  } else if (fs::exists(path, error)) {
    plans.emplace_back(path);
  }
  if (plans.empty()) {
    std::fprintf(err, "tavrin: no study plan (*%s) in %s\n", kPlanSuffix.data(), path.c_str());
    return 2;
  }
  // The worst status of all the plans is returned. An unreadable plan counts as 1 and the
  // remaining plans are still collected; 2 is kept for a path without plans.
  int status = 0;
  for (const auto &file : plans) {
    std::string problem;
    const auto plan = read_plan(file, problem);
    if (!plan) {
      std::fprintf(err, "tavrin: %s\n", problem.c_str());
      status = std::max(status, 1);
      continue;
    }
    status = std::max(status, collect_study(*plan, out, err));
  }
  return status;
}

}  // namespace tavrin::experiments
