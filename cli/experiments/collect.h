// Building a study's summary from whatever runs finished: tavrin --collect, the
// last step of a local study and the dependent job of a cluster study. A run
// counts when its log ends with the exit status line its starter wrote and that
// status is 0; every other run is reported by number and left out.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "experiments/study_plan.h"

namespace tavrin::experiments {

// The line a run's starter appends to the run's log when the run has ended, with
// the status as a shell gives it (128 + the signal for a run ended by a signal).
inline constexpr std::string_view kExitStatusPrefix = "tavrin study: exit status ";
std::string exit_status_line(int status);

enum class RunState { kCounted, kFailed, kUnfinished, kNotRun };

struct RunReport {
  PlannedRun run;
  RunState state = RunState::kNotRun;
  int exit_status = 0;  // for kFailed
};

// What became of each run of the plan, from the runs' logs.
std::vector<RunReport> run_reports(const StudyPlan &plan);

// "replication 3 failed with exit status 1 and is left out of the statistics
// (log ...)"; empty for a counted run.
std::string left_out_text(const StudyPlan &plan, const RunReport &report);

// Collects one study: reads the counted runs' measures, writes the summary file,
// tells each run left out on `err` and the summary on `out` (either may be null
// for silence). Returns the exit
// status: 0 when every run counted, 1 otherwise or when the summary cannot be
// written.
int collect_study(const StudyPlan &plan, std::FILE *out, std::FILE *err);

// tavrin --collect PATH: PATH is a plan file or a folder, whose every plan is
// collected. Returns the exit status (2 when PATH holds no plan).
int collect_path(const std::string &path, std::FILE *out, std::FILE *err);

}  // namespace tavrin::experiments
