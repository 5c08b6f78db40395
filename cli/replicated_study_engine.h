// The tool count optimisation with each candidate judged by the mean of N runs:
// a StudyEngine whose "run" is N runner processes (-j at a time) with the tried
// machine counts and the seeds S+1 ... S+N, the same for every candidate, so that
// the annealing compares means under common random numbers. The figures the study
// asks for are the means over the runs that finished, read from their files: the
// wafers out, the usage of the last machine and the mean usage of each tool set
// (.use, measurement period), and the WIP of the status lines.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "experiments/study_plan.h"
#include "optimise_session.h"
#include "studies/tool_count_optimisation.h"

namespace tavrin::cli {

class ReplicatedStudyEngine : public studies::StudyEngine {
 public:
  // The candidate's runs go to OUT/<out>_candidate, the runs of every improving
  // candidate are kept as OUT/<out>_best with their summary.
  ReplicatedStudyEngine(const OptimiseRequest &request, std::string program);

  bool initialize() override;
  void machine_count(int toolset, int count) override;
  int simulate(int minutes) override;
  int out_wafers() override { return wafers_; }
  int last_use(int toolset) override;
  int recent_buf_ave(int toolset) override;
  void final_output() override;
  void reset() override {}
  double wip_mean() const override { return wip_mean_; }
  double wip_variance() const override { return wip_variance_; }

  // Called at the first SIGINT during a candidate's runs, which then finish.
  void on_interrupt(std::function<void()> stop) { stop_ = std::move(stop); }
  // The runs of the last candidate that were left out, for the report of a failure.
  const std::vector<std::string> &texts() const { return texts_; }

 private:
  experiments::StudyPlan candidate_plan() const;

  const OptimiseRequest &request_;
  std::string program_;
  experiments::StudyPlan plan_;
  std::vector<int> counts_;
  std::function<void()> stop_;
  bool interrupted_ = false;
  std::vector<std::string> texts_;
  int wafers_ = 0;
  std::vector<double> last_use_;
  std::vector<double> mean_use_;
  double wip_mean_ = 0.0;
  double wip_variance_ = 0.0;
};

}  // namespace tavrin::cli
