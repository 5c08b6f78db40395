// tavrin --replications: a study of one model (every run N times) or a sweep over
// the job lines of a batch file (each a design point, run N times with the same
// seeds), run on this machine or submitted to Slurm. The plans are built here
// from the runner's options and the batch file, with the directories the engine
// would choose; cli/experiments does the rest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "experiments/study_plan.h"

namespace tavrin::cli {

struct StudyRequest {
  // One model: the engine options and host directories of a single run.
  std::vector<std::string> engine_options;
  std::string in_dir;
  std::string out_dir;
  // A sweep: the batch file and the log folder that holds the study's files.
  std::string batch_file;
  std::string log_dir;  // empty: "<batch file name>_logs" in the working directory

  int replications = 1;
  std::optional<std::uint64_t> seed;  // replication k runs with -set_rand seed + k (seed: 1)
  int parallel = 1;
  bool slurm = false;
  std::string slurm_args;
  bool dry_run = false;
};

// A design point with the directories and output name the engine would choose
// for these options and host directories, made absolute.
experiments::DesignPoint design_point(int number, const std::vector<std::string> &engine_options,
                                      const std::string &host_in_dir,
                                      const std::string &host_out_dir);

// Runs or submits the study with `program` (the runner itself); returns the exit status.
int run_study(const StudyRequest &request, const std::string &program);

}  // namespace tavrin::cli
