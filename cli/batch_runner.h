// Batch runs: every job line of a batch file run as a separate runner process,
// a few at a time, each with its own log file, then a summary table.
#pragma once

#include <string>

namespace tavrin::cli {

struct BatchOptions {
  std::string batch_file;
  int parallel_jobs = 1;  // processes at a time
  std::string log_dir;    // empty: "<batch file name>_logs" in the working directory
};

// Runs the batch; returns the runner's exit status (non-zero when a job failed).
int run_batch(const BatchOptions &options, const std::string &runner_path);

}  // namespace tavrin::cli
