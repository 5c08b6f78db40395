// One whole run of the engine: Init in remote mode, Sim to the total time, the
// final output and UndoInit, with the engine's texts shown on standard error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::cli {

// Exit statuses of the runner; a run stopped by SIGINT or SIGTERM exits with
// 128 + the signal number (exit_status_for_signal).
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // initialisation, simulation or output failed
inline constexpr int kExitUsage = 2;   // the runner's own command line is wrong

struct RunRequest {
  std::vector<std::string> engine_options;  // tokens of the engine's command line
  std::string in_dir;                       // host input directory (empty: engine default)
  std::string out_dir;                      // host output directory (empty: engine default)
  bool print_lots = false;                  // delivered lot lines to standard output
  std::string lots_file;            // a lot status file whose lots enter before the first minute
  std::vector<int> machine_counts;  // of tool sets 0, 1, ... set after initialisation
};

// The engine's total simulation time for these options: the last "-t" value (a
// later option overrides an earlier one), 200000 without one.
int total_time_of(const std::vector<std::string> &engine_options);

// The line printed at the end of a successful run, and its parser (used by batch
// runs to collect the lots out of each job from its log).
std::string summary_line(int minutes, int lots_out, int wafers_out, int wip);
std::optional<int> lots_out_of_summary(std::string_view line);

// Runs the engine found in `engine_dir`; returns an exit status. SIGINT or
// SIGTERM stops the run within a simulated day; the output files are then
// written for the minutes simulated.
int run_simulation(const RunRequest &request, const std::string &engine_dir);

}  // namespace tavrin::cli
