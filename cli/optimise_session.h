// tavrin --optimise: the tool count optimisation run headless. Each run of the study
// loads libtavrin.so afresh, initialises it in remote mode with the engine options,
// sets the machine counts, simulates the total time and unloads the engine again, as
// the desktop program does; the data and log files land in the output directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "studies/optimisation_files.h"
#include "studies/tool_count_optimisation.h"

namespace tavrin::cli {

struct OptimiseRequest {
  std::vector<std::string> engine_options;  // tokens of the engine's command line
  std::string in_dir;                       // host input directory (empty: engine's choice)
  std::string out_dir;                      // host output directory (empty: engine's choice)
  studies::OptimisationSettings settings;
  std::optional<std::uint64_t> seed;  // acceptance draws; from the clock when absent
  // Each candidate judged by the mean of this many runs as separate processes
  // (seeds: seed + 1 ..., seed 1 when absent), `parallel` at a time; 0: one run
  // in this process.
  int replications = 0;
  int parallel = 1;
};

// Where the study reads and writes for these options: the directories the engine
// resolves (-in_dir / -out_dir, else the host's, else TAVRIN_IN_DIR / TAVRIN_OUT_DIR,
// else the built-in default), the tool set file (-in_mset, default "mach_dat.mset")
// and the base name of the results (-out, default "tavrin").
studies::StudyFiles optimisation_files_for(const OptimiseRequest &request);

// Runs the study with the engine found in `engine_dir`; returns an exit status.
int run_optimisation(const OptimiseRequest &request, const std::string &engine_dir);

}  // namespace tavrin::cli
