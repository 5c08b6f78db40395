// A study on a cluster through Slurm: one job script, submitted twice with sbatch,
// first as a job array with one task per run (array task i is run i of the plan:
// design point i / N, replication i % N + 1), each task running the same runner
// command a local study runs, then as a job that waits for the whole array
// (--dependency=afterany) and collects the summary from whatever finished.
// The study folder, the model and the output folders must be on a file system
// the nodes share.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "experiments/study_plan.h"

namespace tavrin::experiments {

struct SlurmRequest {
  std::string program;                   // the runner, by absolute path
  std::vector<std::string> sbatch_args;  // given to both submissions (--slurm-args)
  bool dry_run = false;                  // write and print the script, submit nothing
  std::string sbatch = "sbatch";         // the submission command, looked up in PATH
};

// The job script's text.
std::string slurm_script(const StudyPlan &plan, const std::string &program);

// Where the script and Slurm's own task output go.
std::filesystem::path slurm_script_file(const StudyPlan &plan);
std::filesystem::path slurm_output_folder(const StudyPlan &plan);

// The sbatch command lines: the array, and the collection after job `array_job`.
std::vector<std::string> array_submission(const StudyPlan &plan, const SlurmRequest &request);
std::vector<std::string> collect_submission(const StudyPlan &plan, const SlurmRequest &request,
                                            const std::string &array_job);

// Writes the script of a prepared study and submits it (or, for a dry run,
// prints it and the two sbatch commands). Returns the exit status: 0 when both
// jobs were submitted, 1 when a submission failed.
int submit_study(const StudyPlan &plan, const SlurmRequest &request, std::FILE *out,
                 std::FILE *err);

}  // namespace tavrin::experiments
