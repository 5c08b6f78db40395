// The runner's own command line: its modes and "--" options, and the engine
// options that it hands on to the engine unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "studies/tool_count_optimisation.h"

namespace tavrin::cli {

enum class Mode { kRun, kBatch, kDemo, kOptimise, kImport, kCollect, kHelp, kVersion };

struct RunnerOptions {
  Mode mode = Mode::kRun;
  std::vector<std::string> engine_options;
  std::string in_dir;
  std::string out_dir;
  bool print_lots = false;
  std::string lots_file;  // --load-lots
  std::string batch_file;
  int parallel_jobs = 0;  // 0: one per processor core
  std::string log_dir;
  // --optimise
  studies::OptimisationSettings optimisation;
  std::optional<std::uint64_t> seed;  // also --import and --replications
  // --import
  std::string import_dir;
  std::optional<int> horizon;
  // --replications: every run (or batch job) N times; with --slurm on a cluster
  int replications = 0;  // 0: one run
  bool slurm = false;
  std::string slurm_args;
  bool dry_run = false;
  // --collect
  std::string collect_path;
  // --machine-counts: machines of tool sets 0, 1, ... for a single run
  std::vector<int> machine_counts;
};

// Parses argv; on a usage error returns false and sets `error`.
bool parse_runner_options(int argc, const char *const argv[], RunnerOptions &options,
                          std::string &error);

// The text of --help.
std::string usage_text();

}  // namespace tavrin::cli
