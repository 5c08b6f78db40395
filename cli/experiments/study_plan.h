// The plan of a replicated study: its design points, the runs (every design point
// N times, replication k with the seed S + k), where each run writes its files and
// its log, the command that makes each run, and the plan file that lets a later
// collection find all of it again.
//
// Layout: the study folder holds <name>_plan.tsv, <name>_summary.tsv and the
// runs' logs ([jobP_]repKKK.log); run k of a design point writes its output files
// into <the point's output directory>/repKKK/ and runs there, so that its
// console.log stays with its files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::experiments {

struct DesignPoint {
  int number = 1;                           // the job number of a sweep, 1 otherwise
  std::vector<std::string> engine_options;  // as given, without the replications' seeds
  std::string in_dir;                       // absolute
  std::string out_dir;                      // absolute; the runs go below it
  std::string out_base;                     // -out with its extension cut, "tavrin" without
};

struct PlannedRun {
  int index = 0;        // 0, 1, ...: point by point, replications within (the array task)
  int point = 0;        // index into the plan's points
  int replication = 1;  // 1 ... N
  std::uint64_t seed = 0;
  std::filesystem::path dir;  // the run's output directory and working directory
  std::filesystem::path log;  // the runner's output of the run
};

struct StudyPlan {
  std::string name;              // base of the plan and summary file names
  std::filesystem::path folder;  // absolute
  bool sweep = false;            // design points of a batch file, named by job number
  int replications = 1;
  std::uint64_t seed = 1;  // replication k runs with -set_rand seed + k
  std::vector<DesignPoint> points;
  std::vector<std::string> runner_options;  // runner options given to every run

  std::vector<PlannedRun> runs() const;
  std::filesystem::path plan_file() const;
  std::filesystem::path summary_file() const;
  // What every output file of the run begins with.
  std::filesystem::path stem(const PlannedRun &run) const;
  // The engine's -use and -t for a design point (0 and 200000 when not given).
  int use_minute(int point) const;
  int total_minutes(int point) const;
  // The runner command line of a run: the point's directories and engine options
  // (those the engine reads, without -in_dir and -out_dir, which the run's own
  // directories replace) and the run's seed last, so that it wins over any other.
  std::vector<std::string> command(const PlannedRun &run, const std::string &program) const;
  // "run 7 (job 2, replication 2)" or "replication 3".
  std::string describe(const PlannedRun &run) const;
};

// The file name of a study's plan in `folder` for a name.
std::filesystem::path plan_file_in(const std::filesystem::path &folder, const std::string &name);

// A text, empty when the plan can be written and run: every folder and option must
// be free of tabs and line ends, and no two design points may write the same files.
std::string plan_problem(const StudyPlan &plan);

// Writes the plan file; false with `error` set when it cannot be written.
bool write_plan(const StudyPlan &plan, std::string &error);
// Reads a plan file; nullopt with `error` set when it cannot be read or is not one.
std::optional<StudyPlan> read_plan(const std::filesystem::path &file, std::string &error);

}  // namespace tavrin::experiments
