// The runner's own command line: its modes and "--" options, and the engine
// options that it hands on to the engine unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "studies/tool_count_optimisation.h"

namespace tavrin::cli {

enum class Mode { kRun, kBatch, kDemo, kOptimise, kImport, kHelp, kVersion };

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
  std::optional<std::uint64_t> seed;  // also --import
  // --import
  std::string import_dir;
  std::optional<int> horizon;
};

// Parses argv; on a usage error returns false and sets `error`.
bool parse_runner_options(int argc, const char *const argv[], RunnerOptions &options,
                          std::string &error);

// The text of --help.
std::string usage_text();

}  // namespace tavrin::cli
