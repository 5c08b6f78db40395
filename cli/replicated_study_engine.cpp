// Candidates judged by the mean of several runs (see replicated_study_engine.h).
#include "replicated_study_engine.h"

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "experiments/collect.h"
#include "experiments/run_measures.h"
#include "experiments/study_launch.h"
#include "studies/annealing.h"
#include "studies/wip_statistics.h"
#include "study_session.h"

namespace tavrin::cli {

namespace {

namespace fs = std::filesystem;
using namespace experiments;

int rounded(double value) {
  return static_cast<int>(studies::round_half_even(value));
}

// Gives -1 for an index without a value, such as a tool set that no usage table listed or a call
// before the first successful simulate().
int value_at(const std::vector<double> &values, int index) {
  return index >= 0 && index < static_cast<int>(values.size()) ? rounded(values[index]) : -1;
}

}  // namespace

ReplicatedStudyEngine::ReplicatedStudyEngine(const OptimiseRequest &request, std::string program)
    : request_(request), program_(std::move(program)) {}

StudyPlan ReplicatedStudyEngine::candidate_plan() const {
  StudyPlan plan;
  DesignPoint point = design_point(1, request_.engine_options, request_.in_dir, request_.out_dir);
  plan.name = fs::path(point.out_base).filename().string();
  plan.folder = fs::path(point.out_dir) / (plan.name + "_candidate");
  // The runs write below the candidate folder. That folder is built from the requested output
  // directory, so the directory may be replaced only after it.
  point.out_dir = plan.folder.string();
  plan.points.push_back(std::move(point));
  plan.replications = request_.replications;
  plan.seed = request_.seed.value_or(1);
  std::string counts;
  // The position in the list is the tool set number: counts 4, 2 and 3 become "4,2,3". Without
  // counts the option is left out, since the parser refuses an empty list.
  for (const int count : counts_) counts += (counts.empty() ? "" : ",") + std::to_string(count);
  if (!counts.empty()) plan.runner_options = {"--machine-counts", counts};
  return plan;
}

bool ReplicatedStudyEngine::initialize() {
  counts_.clear();
  return true;
}

void ReplicatedStudyEngine::machine_count(int toolset, int count) {
  if (toolset < 0) return;
  // Lower tool sets not set yet get a count of 0, and the runs receive it: machine_count(2, 5) on
  // an empty list leads to "0,0,5".
  if (counts_.size() <= static_cast<std::size_t>(toolset))
    counts_.resize(static_cast<std::size_t>(toolset) + 1, 0);
  counts_[static_cast<std::size_t>(toolset)] = count;
}

// The requested minutes are ignored; the plan decides the length and its total is returned. On -1
// the figures of the previous candidate stay in place, so they must not be read as this one's.
int ReplicatedStudyEngine::simulate(int) {
  texts_.clear();
  plan_ = candidate_plan();
  if (!prepare_study(plan_, stderr)) return -1;
  // The first Ctrl-C lets the candidate's runs finish and ends the study after
  // it, as with single runs; a further one, or SIGTERM, stops the runs too.
  run_study_runs(plan_, program_, request_.parallel, nullptr, [this](int signal) {
    // interrupted_ stays set for the life of the object, so a SIGINT during a later candidate
    // stops that candidate's runs at once.
    if (signal != SIGINT || interrupted_) return true;
    interrupted_ = true;
    if (stop_) stop_();
    return false;
  });

  double wafers = 0.0, wip_means = 0.0, wip_variances = 0.0;
  std::vector<double> last_use, mean_use;
  int counted = 0;
  for (const auto &report : run_reports(plan_)) {
    if (report.state != RunState::kCounted) {
      texts_.push_back(left_out_text(plan_, report));
      continue;
    }
    ++counted;
    const int use = plan_.use_minute(0), total = plan_.total_minutes(0);
    const RunMeasures measures =
        read_run_measures({plan_.stem(report.run), report.run.log, use, total});
    wafers += measures.at({Scope::kFab, 0, Kind::kWafersOut});
    const auto usage = read_usage_table(plan_.stem(report.run).string() + ".use");
    // The sums grow to the longest table read so far; the new elements start at 0, so totals of
    // earlier runs are kept.
    if (last_use.size() < usage.size()) {
      last_use.resize(usage.size());
      mean_use.resize(usage.size());
    }
    for (std::size_t t = 0; t < usage.size(); ++t) {
      const auto &machines = usage[t].machine_usage_percent;
      last_use[t] += machines.empty() ? 0.0 : machines.back();
      mean_use[t] += usage[t].usage_percent;
    }
    studies::WipStatistics wip;
    wip.start(use, total);
    for (const auto &[percent, value] : read_status_samples(report.run.log))
      wip.sample(percent, value);
    wip_means += wip.mean();
    wip_variances += wip.variance();
  }
  // Without a counted run the divisions below would be by zero.
  if (counted == 0) return -1;
  wafers_ = rounded(wafers / counted);
  for (auto &value : last_use) value /= counted;
  for (auto &value : mean_use) value /= counted;
  last_use_ = std::move(last_use);
  mean_use_ = std::move(mean_use);
  // The mean of the runs' WIP means; its variance from the runs' own, as for
  // independent runs.
  wip_mean_ = wip_means / counted;
  // The variance of a mean of n independent values is the sum of their variances over n squared:
  // four runs of variance 8 give 32 / 4 / 4 = 2.
  wip_variance_ = wip_variances / counted / counted;
  return plan_.total_minutes(0);
}

int ReplicatedStudyEngine::last_use(int toolset) {
  return value_at(last_use_, toolset);
}

int ReplicatedStudyEngine::recent_buf_ave(int toolset) {
  return value_at(mean_use_, toolset);
}

void ReplicatedStudyEngine::final_output() {
  // The improving candidate's runs and their summary become the best ones so far.
  collect_study(plan_, nullptr, nullptr);
  const fs::path best = plan_.folder.parent_path() / (plan_.name + "_best");
  std::error_code error;
  // A rename onto a folder that still has entries fails, so the previous best is removed first.
  fs::remove_all(best, error);
  fs::rename(plan_.folder, best, error);
  if (error) {
    std::fprintf(stderr, "tavrin: cannot keep the runs of this candidate as %s: %s\n", best.c_str(),
                 error.message().c_str());
    return;
  }
  // The moved plan still names the candidate folder; it is written again with the new paths so
  // that it matches where its runs now are.
  StudyPlan kept = plan_;
  kept.folder = best;
  kept.points[0].out_dir = best.string();
  std::string problem;
  if (!write_plan(kept, problem)) std::fprintf(stderr, "tavrin: %s\n", problem.c_str());
}

}  // namespace tavrin::cli
