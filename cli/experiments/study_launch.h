// Starting a study: the folders, the plan file and fresh logs, then either every
// run on this machine, a few at a time, followed by the collection of the summary,
// or (slurm_submission.h) the same runs on a cluster.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "experiments/study_plan.h"

namespace tavrin::experiments {

// The first line of a run's log: what the run is and the command that makes it.
std::string run_log_header(const StudyPlan &plan, const PlannedRun &run,
                           const std::string &program);

// Checks the plan, creates the study folder and every run's folder, writes the
// plan file and removes the logs of an earlier study in the same place, so that
// only this study's runs can count. false after telling `err` why.
bool prepare_study(const StudyPlan &plan, std::FILE *err);

// Runs the prepared study's runs with `program`, `parallel` at a time; each run's
// log begins with run_log_header and ends with its exit status line. `progress`
// (may be null) hears of each run's end. `pass_on_stop` (may be empty: always)
// says whether a stop signal is passed on to the runs and ends the starting of
// further ones. Returns the stop signal that ended the study early, 0 when every
// run was started.
int run_study_runs(const StudyPlan &plan, const std::string &program, int parallel,
                   std::FILE *progress, const std::function<bool(int)> &pass_on_stop = {});

// Runs the prepared study's runs with `program`, `parallel` at a time, then
// collects the summary. Returns the exit status: that of the collection, or
// 128 + the signal when a stop signal ended the study early (the summary then
// covers the runs that finished).
int run_study_locally(const StudyPlan &plan, const std::string &program, int parallel,
                      std::FILE *out, std::FILE *err);

}  // namespace tavrin::experiments
